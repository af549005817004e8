#include "window/BatchAddressDialog.h"

#include <array>
#include <utility>

#include "core/BatchAddresses.h"
#include "core/SettingsCheck.h"
#include "platform/LocalAddressTable.h"
#include "texts/BatchTexts.h"
#include "window/NetworkSettingsDialog.h"

namespace korvane::window {

namespace {

// The record the form would give the first camera; the port is the camera's own and not checked.
device::DeviceRecord FirstRecord(const core::NetworkSettingsForm& form) {
    core::NetworkSettingsForm fields;
    fields.ip = form.ip;
    fields.mask = form.mask;
    fields.gateway = form.gateway;
    fields.dns = form.dns;
    fields.port = "80";
    fields.user = form.user;
    fields.password = form.password.Copy();
    return core::GatherNetworkSettings(fields);
}

}  // namespace

BatchAddressDialog::BatchAddressDialog(BatchAddressRequest request) : m_request(std::move(request)) {}

std::optional<BatchAddressDialog::Refusal> BatchAddressDialog::Check(
    const core::NetworkSettingsForm& form) const {
    using texts::SettingsFieldText;
    const std::array<std::pair<const core::NetworkSettingsForm::AddressFields*, SettingsFieldText>, 4>
        addresses{{
            {&form.ip, SettingsFieldText::Ip},
            {&form.mask, SettingsFieldText::Mask},
            {&form.gateway, SettingsFieldText::Gateway},
            {&form.dns, SettingsFieldText::Dns},
        }};
    std::optional<Refusal> refusal;
    for (const auto& [fields, field] : addresses) {
        for (const auto& part : *fields) {
            if (!part && !refusal) refusal = Refusal{field, texts::SettingsProblemText::NotAnAddress, 0, {}};
        }
    }
    device::DeviceRecord record = FirstRecord(form);
    // An empty password: the stored login, held to the protocol's limits when it is sent.
    if (form.password.Empty()) device::WriteText(record.user, "");
    for (const std::int32_t protocol : m_request.protocols) {
        const auto issue = core::FirstSettingsIssue(record, protocol);
        if (!issue) continue;
        const SettingsFieldText field = FieldOfIssue(issue->field);
        if (!refusal || static_cast<int>(field) < static_cast<int>(refusal->field))
            refusal = Refusal{field, static_cast<texts::SettingsProblemText>(issue->problem), 0, {}};
    }
    device::WipePassword(record);
    if (refusal) return refusal;
    const std::string start(device::ReadText(record.ip));
    const auto first = platform::ParseDottedQuad(start);
    const auto mask = platform::ParseDottedQuad(device::ReadText(record.mask));
    const auto gateway = platform::ParseDottedQuad(device::ReadText(record.gateway));
    const std::size_t room = first && mask ? core::RoomFrom(*first, *mask, gateway) : 0;
    if (room < m_request.cameras) return Refusal{SettingsFieldText::Ip, std::nullopt, room, start};
    return std::nullopt;
}

std::string BatchAddressDialog::RefusalText(const Refusal& refusal) const {
    if (refusal.problem) return texts::SettingsMessage(m_request.language, refusal.field, *refusal.problem);
    return texts::BatchNoRoomMessage(m_request.language, refusal.start, refusal.room, m_request.cameras);
}

BatchAddressDialog::Outcome BatchAddressDialog::Ok(const core::NetworkSettingsForm& form) {
    if (auto refusal = Check(form)) return Outcome{Step::Refused, std::move(refusal)};
    m_settings.start = core::AddressText(form.ip);
    m_settings.mask = core::AddressText(form.mask);
    m_settings.gateway = core::AddressText(form.gateway);
    m_settings.dns = core::AddressText(form.dns);
    m_settings.login.reset();
    if (!form.password.Empty()) m_settings.login = device::Credentials(form.user, form.password.View());
    return Outcome{Step::Close, std::nullopt};
}

}  // namespace korvane::window

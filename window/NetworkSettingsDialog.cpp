#include "window/NetworkSettingsDialog.h"

#include <array>
#include <utility>

#include "core/SettingsCheck.h"

namespace korvane::window {

texts::SettingsFieldText FieldOfIssue(core::SettingsField field) {
    using core::SettingsField;
    switch (field) {
        case SettingsField::Ip:
            return texts::SettingsFieldText::Ip;
        case SettingsField::Mask:
            return texts::SettingsFieldText::Mask;
        case SettingsField::Gateway:
            return texts::SettingsFieldText::Gateway;
        case SettingsField::Port:
            return texts::SettingsFieldText::Port;
        case SettingsField::User:
            return texts::SettingsFieldText::User;
        case SettingsField::Password:
            return texts::SettingsFieldText::Password;
    }
    return texts::SettingsFieldText::Ip;
}

namespace {

static_assert(static_cast<int>(texts::SettingsProblemText::TooLongForProtocol) ==
              static_cast<int>(core::SettingsProblem::TooLongForProtocol));

// An address text as a record field holds it: up to the first NUL, at most 16 bytes.
std::string FieldText(std::string_view text) {
    text = text.substr(0, 16);
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace

NetworkSettingsDialog::NetworkSettingsDialog(NetworkSettingsTarget& target) : m_target(target) {}

void NetworkSettingsDialog::SetNetParams(std::string_view ip, std::uint8_t dhcp, std::string_view mask,
                                         std::string_view gateway, std::string_view dns,
                                         std::uint16_t httpPort, int row, texts::LanguageIndex language) {
    m_dhcp = dhcp != 0;
    m_ip = FieldText(ip);
    m_mask = FieldText(mask);
    m_gateway = FieldText(gateway);
    m_dns = FieldText(dns);
    m_port = std::to_string(httpPort);
    m_row = row;
    m_language = language;
}

std::optional<NetworkSettingsDialog::Refusal> NetworkSettingsDialog::Check(
    const core::NetworkSettingsForm& form) const {
    using texts::SettingsFieldText;
    using texts::SettingsProblemText;
    std::optional<Refusal> refusal;
    // A blank part would be sent as 0; with DHCP on the fixed addresses are kept as they are.
    if (!form.dhcp) {
        const std::array<const core::NetworkSettingsForm::AddressFields*, 4> addresses = {
            &form.ip, &form.mask, &form.gateway, &form.dns};
        const std::array<SettingsFieldText, 4> fields = {SettingsFieldText::Ip, SettingsFieldText::Mask,
                                                         SettingsFieldText::Gateway, SettingsFieldText::Dns};
        for (std::size_t i = 0; i < addresses.size() && !refusal; ++i) {
            for (const auto& part : *addresses[i]) {
                if (!part) {
                    refusal = Refusal{fields[i], SettingsProblemText::NotAnAddress};
                    break;
                }
            }
        }
    }
    device::DeviceRecord record = core::GatherNetworkSettings(form);
    if (const auto issue = core::FirstSettingsIssue(record, m_protocol)) {
        const SettingsFieldText field = FieldOfIssue(issue->field);
        if (!refusal || static_cast<int>(field) < static_cast<int>(refusal->field))
            refusal = Refusal{field, static_cast<SettingsProblemText>(issue->problem)};
    }
    device::WipePassword(record);
    return refusal;
}

std::string NetworkSettingsDialog::RefusalText(const Refusal& refusal) const {
    return texts::SettingsMessage(m_language, refusal.field, refusal.problem);
}

NetworkSettingsDialog::Outcome NetworkSettingsDialog::Ok(const core::NetworkSettingsForm& form,
                                                         NetworkSettingsTarget::HolderAnswer answered) {
    // The row index is only good until the list is rebuilt, which applying does; a second press
    // before the dialog has closed must not reach whatever camera is in that row by then.
    if (m_applied || m_asking || m_confirming) return {};
    if (auto refusal = Check(form)) return Outcome{Step::Refused, refusal, std::nullopt};
    m_record = core::GatherNetworkSettings(form);
    m_asking = true;
    m_target.AskHolderOfNewAddress(m_record, m_row, std::move(answered));
    // An answer given at once has already moved the dialog on.
    if (!m_asking) return {};
    return Outcome{Step::Asking, std::nullopt, std::nullopt};
}

NetworkSettingsDialog::Outcome NetworkSettingsDialog::HolderAnswered(
    const NetworkSettingsTarget::HolderReply& reply, bool stillOpen) {
    if (!m_asking) return {};
    m_asking = false;
    if (!stillOpen || reply.failed) {
        device::WipePassword(m_record);
        return {};
    }
    if (const auto& holder = reply.linkAddress) {
        m_confirming = true;
        Question question;
        question.kind = Question::Kind::AddressInUse;
        question.address = std::string(device::ReadText(m_record.ip));
        question.linkAddress = *holder;
        return Outcome{Step::Confirm, std::nullopt, question};
    }
    return Apply();
}

NetworkSettingsDialog::Outcome NetworkSettingsDialog::Confirmed(bool send) {
    if (!m_confirming) return {};
    m_confirming = false;
    if (!send) {
        device::WipePassword(m_record);
        return {};
    }
    return Apply();
}

NetworkSettingsDialog::Outcome NetworkSettingsDialog::Apply() {
    m_applied = true;
    m_target.ApplyNetworkSettings(m_record, m_row);
    device::WipePassword(m_record);
    return Outcome{Step::Close, std::nullopt, std::nullopt};
}

}  // namespace korvane::window

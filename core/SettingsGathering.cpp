#include "core/SettingsGathering.h"

#include <cstdio>

#include "util/WrappedAtoi.h"

namespace korvane::core {

std::string AddressText(const NetworkSettingsForm::AddressFields& fields) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", fields[0].value_or(0), fields[1].value_or(0),
                  fields[2].value_or(0), fields[3].value_or(0));
    return text;
}

std::uint16_t PortFromText(std::string_view text) {
    return static_cast<std::uint16_t>(util::WrappedAtoi(text) & 0xFFFFu);
}

device::DeviceRecord GatherNetworkSettings(const NetworkSettingsForm& form) {
    device::DeviceRecord record = device::EmptyRecord();
    device::WriteText(record.ip, AddressText(form.ip));
    device::WriteText(record.mask, AddressText(form.mask));
    device::WriteText(record.gateway, AddressText(form.gateway));
    device::WriteText(record.dns, AddressText(form.dns));
    device::WriteText(record.user, form.user);
    device::WriteText(record.password, form.password.View());
    device::SetHttpPort(record, PortFromText(form.port));
    device::SetDhcp(record, form.dhcp);
    return record;
}

}  // namespace korvane::core

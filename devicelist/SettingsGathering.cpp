#include "devicelist/SettingsGathering.h"

#include <cstdio>

namespace korvane::devicelist {

std::string AddressText(const NetworkSettingsForm::AddressFields& fields) {
    // Four 32-bit ints of up to 11 characters, three dots and the terminator need 48 bytes at
    // most.
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", fields[0].value_or(0), fields[1].value_or(0),
                  fields[2].value_or(0), fields[3].value_or(0));
    return text;
}

std::uint16_t PortFromText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only the low 16 bits survive, so the digits can be folded modulo 2^16 without overflow.
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = (value * 10 + static_cast<std::uint32_t>(text[i] - '0')) & 0xFFFFu;
    }
    if (negative) value = (0x10000u - value) & 0xFFFFu;
    return static_cast<std::uint16_t>(value);
}

device::DeviceRecord GatherNetworkSettings(const NetworkSettingsForm& form) {
    device::DeviceRecord record = device::EmptyRecord();
    device::WriteText(record.ip, AddressText(form.ip));
    device::WriteText(record.mask, AddressText(form.mask));
    device::WriteText(record.gateway, AddressText(form.gateway));
    device::WriteText(record.dns, AddressText(form.dns));
    device::WriteText(record.user, form.user);
    device::WriteText(record.password, form.password);
    device::SetHttpPort(record, PortFromText(form.port));
    device::SetDhcp(record, form.dhcp);
    return record;
}

}  // namespace korvane::devicelist

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/DeviceRecord.h"
#include "util/SecretText.h"

namespace korvane::core {

// What the network settings form holds when OK is pressed. An address is four fields, each 0..255
// or blank.
struct NetworkSettingsForm {
    using AddressFields = std::array<std::optional<int>, 4>;
    bool dhcp = false;
    AddressFields ip{}, mask{}, gateway{}, dns{};
    std::string port;
    std::string user;
    util::SecretText password;
};

// "%d.%d.%d.%d" of the four fields, a blank field reading as 0.
std::string AddressText(const NetworkSettingsForm::AddressFields& fields);
// The port text read as atoi reads it (leading blanks and a sign, up to the first non-digit, no
// digits: 0), of which the low 16 bits are kept.
std::uint16_t PortFromText(std::string_view text);

// The record handed to ApplyNetworkSettings: the eight fields set from the form, every other byte
// zero. User name and password must already have been checked to fit their fields.
device::DeviceRecord GatherNetworkSettings(const NetworkSettingsForm& form);

}  // namespace korvane::core

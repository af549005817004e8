#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "device/DeviceRecord.h"

namespace korvane::core {

// The fields of a change of settings that the check can name.
enum class SettingsField { Ip, Mask, Gateway, Port, User, Password };

// Why a change of settings would leave a camera unreachable (or be cut on the wire).
enum class SettingsProblem {
    NotAnAddress,        // the text is not four numbers 0..255
    MaskNotContiguous,   // not ones followed by zeros
    MaskEmpty,           // 0.0.0.0
    AddressUnusable,     // 0.0.0.0, 127/8, 224/4 and above
    AddressIsNetwork,    // the subnet's own network address (masks up to /30)
    AddressIsBroadcast,  // the subnet's broadcast address (masks up to /30)
    GatewayOutsideSubnet,
    GatewayIsAddress,
    PortZero,
    TooLongForProtocol,  // an MO_I camera takes 13 bytes of user name and password
};

struct SettingsIssue {
    SettingsField field;
    SettingsProblem problem;
    friend bool operator==(const SettingsIssue&, const SettingsIssue&) = default;
};

// Every reason why `record` must not be sent to a camera of `protocol` (its registry id), in field
// order; empty when it may be sent. With DHCP on, address, mask and gateway are the camera's to
// choose and are not checked; user name and password are held to the protocol's limits.
std::vector<SettingsIssue> CheckNetworkSettings(const device::DeviceRecord& record, std::int32_t protocol);

// The first of them, for a form that shows one message at a time.
std::optional<SettingsIssue> FirstSettingsIssue(const device::DeviceRecord& record, std::int32_t protocol);

// Host-order mask test: ones followed by zeros, and not 0.0.0.0.
bool IsContiguousMask(std::uint32_t mask);

}  // namespace korvane::core

#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::protocols {

// Column 0 of a row. MO_I (protocol 0): "AJ". ONVIF (2): "ONVIF". DH: "H" when the system version's first
// number is 67 and its third is above 60, otherwise "J" (also when the text has no third number).
std::string_view DeviceKind(std::int32_t protocol, std::string_view systemVersion);

// The protocol column of korvane-cli and the account's name: "DH", "MO_I" or "ONVIF".
std::string_view ProtocolName(std::int32_t protocol);

}  // namespace korvane::protocols

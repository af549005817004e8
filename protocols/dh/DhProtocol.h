#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "device/DeviceRecord.h"
#include "transport/DatagramProtocol.h"

namespace korvane::transport {
class SearchChannel;
}

namespace korvane::dh {

// The flag of a DH entry (DeviceEntry::protocol).
inline constexpr std::int32_t kProtocolDh = 1;
inline constexpr std::uint16_t kDhPort = 8600;
// DH's place in the fixed search-port span: slot k binds base + k.
inline constexpr int kDhPortOffset = 0;
inline constexpr std::uint16_t kDhSearchReply = 0x0801;
inline constexpr std::size_t kDhHeaderSize = 4;
inline constexpr std::size_t kDhSearchRequestSize = 4;
inline constexpr std::size_t kDhSetRequestSize = 324;

using transport::AcceptedReply;

std::array<std::uint8_t, kDhSearchRequestSize> BuildDhSearchRequest();
std::array<std::uint8_t, kDhSetRequestSize> BuildDhSetRequest(const device::DeviceRecord& record);

// `buffer` is the whole zero-filled 1400-byte receive buffer, `received` the datagram's length.
// Only a search reply (command word 0x0801) is accepted; it hands on command 0x0801, length
// received - 4 and the payload from byte 4, behind which the callback may read a whole record.
// The validator itself reads no byte at or past `received`.
std::optional<AcceptedReply> ValidateDhDatagram(const std::uint8_t* buffer, std::size_t received);

// DH as a search channel carries it.
inline constexpr transport::DatagramProtocol kDhChannel{kDhPort, kDhPortOffset, &ValidateDhDatagram};

// Column 0 of a DH row: "H" when the system version's first number is 67 and its third is above
// 60, otherwise "J" (also when the text has no third number).
std::string_view DhKind(std::string_view systemVersion);

// The record of an accepted reply: a search reply's 320 bytes; nullopt for another command.
std::optional<device::DeviceRecord> DecodeDhReply(std::uint16_t command, const std::uint8_t* payload);

bool SendDhSearch(transport::SearchChannel& channel);
void SendDhSet(transport::SearchChannel& channel, const device::DeviceEntry& entry);

}  // namespace korvane::dh

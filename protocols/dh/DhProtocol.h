#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "device/DeviceRecord.h"

namespace korvane::transport {
class SearchChannel;
}

namespace korvane::dh {

inline constexpr std::uint16_t kDhPort = 8600;
inline constexpr std::uint16_t kDhSearchReply = 0x0801;
inline constexpr std::size_t kDhHeaderSize = 4;
inline constexpr std::size_t kDhSearchRequestSize = 4;
inline constexpr std::size_t kDhSetRequestSize = 324;

// What a validator hands on to the ReplyCallback.
struct AcceptedReply {
    std::uint16_t command;
    std::int32_t length;
    const std::uint8_t* payload;
};

std::array<std::uint8_t, kDhSearchRequestSize> BuildDhSearchRequest();
std::array<std::uint8_t, kDhSetRequestSize> BuildDhSetRequest(const device::DeviceRecord& record);

// `buffer` is the whole zero-filled 1400-byte receive buffer, `received` the datagram's length.
// Only a search reply (command word 0x0801) is accepted; it hands on command 0x0801, length
// received - 4 and the payload from byte 4, behind which the callback may read a whole record.
// The validator itself reads no byte at or past `received`.
std::optional<AcceptedReply> ValidateDhDatagram(const std::uint8_t* buffer, std::size_t received);

bool SendDhSearch(transport::SearchChannel& channel);
void SendDhSet(transport::SearchChannel& channel, const device::DeviceEntry& entry);

}  // namespace korvane::dh

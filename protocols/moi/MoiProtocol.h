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

namespace korvane::moi {

// The flag of an MO_I entry (DeviceEntry::protocol).
inline constexpr std::int32_t kProtocolMoi = 0;
inline constexpr std::uint16_t kMoiPort = 10000;
// MO_I's place in the fixed search-port span: slot k binds base + 5 + k.
inline constexpr int kMoiPortOffset = 5;
// Bytes of user name and password that a set request carries.
inline constexpr std::size_t kMoiCredentialBytes = 13;
inline constexpr std::size_t kMoiHeaderSize = 23;
inline constexpr std::size_t kMoiReplyBodySize = 65;
inline constexpr std::size_t kMoiSearchRequestSize = 27;
inline constexpr std::size_t kMoiSetRequestSize = 84;
inline constexpr std::uint16_t kMoiOpSearchRequest = 0;
inline constexpr std::uint16_t kMoiOpSearchReply = 1;
inline constexpr std::uint16_t kMoiOpSetRequest = 2;
inline constexpr std::uint32_t kMoiSetBodySize = 61;

// The 23-byte header of every MO_I datagram; numbers little-endian on the wire.
struct MoiHeader {
    char magic[4];
    std::uint8_t opcode[2];
    std::uint8_t reserved6[9];
    std::uint8_t bodyLength[4];
    std::uint8_t reserved19[4];
};
static_assert(sizeof(MoiHeader) == kMoiHeaderSize);

std::array<std::uint8_t, kMoiSearchRequestSize> BuildMoiSearchRequest();
std::array<std::uint8_t, kMoiSetRequestSize> BuildMoiSetRequest(const device::DeviceRecord& record);

// `buffer` is the whole zero-filled 1400-byte receive buffer, `received` the datagram's length.
// An accepted reply hands on command 1, length 65 and the body at offset 23, whatever arrived of
// it: the 65 bytes are read from the buffer, so it must hold at least 88 bytes.
std::optional<transport::AcceptedReply> ValidateMoiDatagram(const std::uint8_t* buffer, std::size_t received);

// The 65 body bytes of a search reply as a DeviceRecord.
device::DeviceRecord MoiReplyToRecord(const std::uint8_t* body);

// MO_I as a search channel carries it.
inline constexpr transport::DatagramProtocol kMoiChannel{kMoiPort, kMoiPortOffset, &ValidateMoiDatagram};

// The record of an accepted reply (every accepted MO_I datagram is a search reply).
std::optional<device::DeviceRecord> DecodeMoiReply(std::uint16_t command, const std::uint8_t* body);

// The four octets that a set request carries for an address text: split at "." (empty pieces
// skipped), each piece read like atoi and cut to its low 8 bits, the first four pieces in order,
// missing octets 0.
std::array<std::uint8_t, 4> MoiAddressOctets(std::string_view text);

bool SendMoiSearch(transport::SearchChannel& channel);
bool SendMoiSet(transport::SearchChannel& channel, int socketIndex, const device::DeviceRecord& record);

}  // namespace korvane::moi

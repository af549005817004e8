#include "protocols/dh/DhProtocol.h"

#include <cstring>

#include "util/DottedNumbers.h"

namespace korvane::dh {

namespace {

constexpr std::uint8_t kMagic0 = 0x44;  // 'D'
constexpr std::uint8_t kMagic1 = 0x48;  // 'H'

// Bytes past the datagram read as zero, as they do in the zero-filled receive buffer; reading
// only what arrived keeps the validator safe on a buffer no longer than the datagram.
std::uint8_t ByteAt(const std::uint8_t* buffer, std::size_t received, std::size_t offset) {
    return offset < received ? buffer[offset] : std::uint8_t{0};
}

}  // namespace

std::array<std::uint8_t, kDhSearchRequestSize> BuildDhSearchRequest() {
    return {kMagic0, kMagic1, 0x01, 0x01};
}

std::array<std::uint8_t, kDhSetRequestSize> BuildDhSetRequest(const device::DeviceRecord& record) {
    std::array<std::uint8_t, kDhSetRequestSize> datagram{};
    datagram[0] = kMagic0;
    datagram[1] = kMagic1;
    datagram[2] = 0x02;
    datagram[3] = 0x01;
    device::RecordToBytes(record, datagram.data() + kDhHeaderSize);
    return datagram;
}

std::optional<AcceptedReply> ValidateDhDatagram(const std::uint8_t* buffer, std::size_t received) {
    if (ByteAt(buffer, received, 0) != kMagic0 || ByteAt(buffer, received, 1) != kMagic1) return std::nullopt;
    const auto command =
        static_cast<std::uint16_t>(ByteAt(buffer, received, 2) | (ByteAt(buffer, received, 3) << 8));
    if (command != kDhSearchReply) return std::nullopt;
    // A search reply always has its four header bytes here, so the length is never negative.
    return AcceptedReply{command, static_cast<std::int32_t>(received - kDhHeaderSize),
                         buffer + kDhHeaderSize};
}

std::string_view DhKind(std::string_view systemVersion) {
    const util::DottedNumbers numbers = util::ScanDottedNumbers(systemVersion);
    if (numbers.count >= 3 && numbers.values[0] == 67 && numbers.values[2] > 60) return "H";
    return "J";
}

std::optional<device::DeviceRecord> DecodeDhReply(std::uint16_t command, const std::uint8_t* payload) {
    if (command != kDhSearchReply) return std::nullopt;
    return device::RecordFromBytes(payload);
}

}  // namespace korvane::dh

#include "protocols/moi/MoiProtocol.h"

#include <cstdio>
#include <cstring>

#include "util/WrappedAtoi.h"

namespace korvane::moi {

namespace {

constexpr char kMagic[4] = {'M', 'O', '_', 'I'};

// Offsets within the 65-byte search reply body.
constexpr std::size_t kReplyP2pId = 0;
constexpr std::size_t kReplyP2pIdSize = 13;
constexpr std::size_t kReplyName = 13;
constexpr std::size_t kReplyNameSize = 21;
constexpr std::size_t kReplyIp = 34;
constexpr std::size_t kReplyMask = 38;
constexpr std::size_t kReplyGateway = 42;
constexpr std::size_t kReplyDns = 46;
constexpr std::size_t kReplySystemVersion = 54;
constexpr std::size_t kReplyAppVersion = 58;
constexpr std::size_t kReplyHttpPort = 62;

// Offsets within the 61-byte set request body.
constexpr std::size_t kSetTextSize = kMoiCredentialBytes;
constexpr std::size_t kSetP2pId = 4;
constexpr std::size_t kSetUser = 17;
constexpr std::size_t kSetPassword = 30;
constexpr std::size_t kSetIp = 43;
constexpr std::size_t kSetMask = 47;
constexpr std::size_t kSetGateway = 51;
constexpr std::size_t kSetDns = 55;
constexpr std::size_t kSetHttpPort = 59;

void WriteLe16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteLe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t ReadLe16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

std::uint32_t ReadLe32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

void WriteHeader(std::uint8_t* out, std::uint16_t opcode, std::uint32_t bodyLength) {
    MoiHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    WriteLe16(header.opcode, opcode);
    WriteLe32(header.bodyLength, bodyLength);
    std::memcpy(out, &header, sizeof header);
}

template <std::size_t N>
void WriteAddressText(char (&slot)[N], const std::uint8_t* octets) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    device::WriteText(slot, text);
}

// Version bytes print as signed values; four bytes of 0x80 or above make a text of up to 19
// characters, which WriteText cuts to the 15 that the slot can hold.
template <std::size_t N>
void WriteVersionText(char (&slot)[N], const std::uint8_t* bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<std::int8_t>(bytes[0]),
                  static_cast<std::int8_t>(bytes[1]), static_cast<std::int8_t>(bytes[2]),
                  static_cast<std::int8_t>(bytes[3]));
    device::WriteText(slot, text);
}

void CopyAddressOctets(std::uint8_t* out, std::string_view text) {
    const auto octets = MoiAddressOctets(text);
    std::memcpy(out, octets.data(), octets.size());
}

}  // namespace

std::array<std::uint8_t, kMoiSearchRequestSize> BuildMoiSearchRequest() {
    std::array<std::uint8_t, kMoiSearchRequestSize> datagram{};
    WriteHeader(datagram.data(), kMoiOpSearchRequest, 4);
    datagram[kMoiHeaderSize + 3] = 0x01;
    return datagram;
}

std::array<std::uint8_t, kMoiSetRequestSize> BuildMoiSetRequest(const device::DeviceRecord& record) {
    std::array<std::uint8_t, kMoiSetRequestSize> datagram{};
    WriteHeader(datagram.data(), kMoiOpSetRequest, kMoiSetBodySize);
    std::uint8_t* body = datagram.data() + kMoiHeaderSize;
    // Raw bytes, not texts: the slots are zero past their text, and a 13-byte text goes out unterminated.
    std::memcpy(body + kSetP2pId, record.p2pId, kSetTextSize);
    std::memcpy(body + kSetUser, record.user, kSetTextSize);
    std::memcpy(body + kSetPassword, record.password, kSetTextSize);
    CopyAddressOctets(body + kSetIp, device::ReadText(record.ip));
    CopyAddressOctets(body + kSetMask, device::ReadText(record.mask));
    CopyAddressOctets(body + kSetGateway, device::ReadText(record.gateway));
    CopyAddressOctets(body + kSetDns, device::ReadText(record.dns));
    const std::uint16_t port = device::GetHttpPort(record);
    body[kSetHttpPort] = static_cast<std::uint8_t>(port >> 8);
    body[kSetHttpPort + 1] = static_cast<std::uint8_t>(port & 0xFF);
    return datagram;
}

std::optional<transport::AcceptedReply> ValidateMoiDatagram(const std::uint8_t* buffer,
                                                            std::size_t received) {
    if (received < kMoiHeaderSize) return std::nullopt;
    if (std::memcmp(buffer, kMagic, sizeof kMagic) != 0) return std::nullopt;
    if (ReadLe16(buffer + offsetof(MoiHeader, opcode)) != kMoiOpSearchReply) return std::nullopt;
    // More bytes after the header than the length declares is a drop; fewer is fine.
    if (ReadLe32(buffer + offsetof(MoiHeader, bodyLength)) < received - kMoiHeaderSize) return std::nullopt;
    return transport::AcceptedReply{kMoiOpSearchReply, static_cast<std::int32_t>(kMoiReplyBodySize),
                                    buffer + kMoiHeaderSize};
}

device::DeviceRecord MoiReplyToRecord(const std::uint8_t* body) {
    device::DeviceRecord record = device::EmptyRecord();
    WriteAddressText(record.ip, body + kReplyIp);
    WriteAddressText(record.mask, body + kReplyMask);
    WriteAddressText(record.gateway, body + kReplyGateway);
    WriteAddressText(record.dns, body + kReplyDns);
    device::WriteText(record.extraAddress, "0.0.0.0");
    device::SetHttpPort(record,
                        static_cast<std::uint16_t>((body[kReplyHttpPort] << 8) | body[kReplyHttpPort + 1]));
    std::memcpy(record.p2pId, body + kReplyP2pId, kReplyP2pIdSize);
    std::memcpy(record.name, body + kReplyName, kReplyNameSize);
    WriteVersionText(record.systemVersion, body + kReplySystemVersion);
    WriteVersionText(record.appVersion, body + kReplyAppVersion);
    return record;
}

std::array<std::uint8_t, 4> MoiAddressOctets(std::string_view text) {
    std::array<std::uint8_t, 4> octets{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < octets.size() && start <= text.size()) {
        std::size_t end = text.find('.', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            octets[count++] =
                static_cast<std::uint8_t>(util::WrappedAtoi(text.substr(start, end - start)) & 0xFFu);
        }
        start = end + 1;
    }
    return octets;
}

std::optional<device::DeviceRecord> DecodeMoiReply(std::uint16_t, const std::uint8_t* body) {
    return MoiReplyToRecord(body);
}

}  // namespace korvane::moi

#pragma once

#include <cstddef>
#include <cstdint>

// The framing of korvane-listen's standard output, shared by the helper and its reader. A stream of
// frames, each a 20-byte header and its payload; numbers are big-endian.
//   0  4  magic "KVL1"
//   4  4  arrival interface index
//   8  4  source IPv4 address
//  12  2  source UDP port (8600, 10000 or 3702)
//  14  2  destination UDP port
//  16  2  payload length, at most kMaxCapturePayload (a longer UDP payload is cut there)
//  18  2  zero
// The first frame has destination port 0 and no payload: the packet socket is open and the helper
// holds no capability any more.
namespace korvane::transport {

inline constexpr std::uint8_t kCaptureMagic[4] = {'K', 'V', 'L', '1'};
inline constexpr std::size_t kCaptureHeaderSize = 20;
inline constexpr std::size_t kMaxCapturePayload = 2048;
// The helper's exit codes besides 0: a bad command line or a refused descriptor, and no permission
// for the packet socket.
inline constexpr int kCaptureExitUsage = 2;
inline constexpr int kCaptureExitNoPermission = 3;
// Sockets passed to one helper: five slots of each of three protocols, and one to spare.
inline constexpr int kCaptureMaxSockets = 16;

struct CaptureHeader {
    std::uint32_t interfaceIndex = 0;
    std::uint32_t source = 0;  // host byte order
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::uint16_t length = 0;
};

inline void EncodeCaptureHeader(const CaptureHeader& h, std::uint8_t* out) {
    const auto put16 = [](std::uint8_t* p, std::uint16_t v) {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    };
    const auto put32 = [&](std::uint8_t* p, std::uint32_t v) {
        put16(p, static_cast<std::uint16_t>(v >> 16));
        put16(p + 2, static_cast<std::uint16_t>(v));
    };
    for (int i = 0; i < 4; ++i) out[i] = kCaptureMagic[i];
    put32(out + 4, h.interfaceIndex);
    put32(out + 8, h.source);
    put16(out + 12, h.sourcePort);
    put16(out + 14, h.destinationPort);
    put16(out + 16, h.length);
    put16(out + 18, 0);
}

// False when the bytes are not a header (wrong magic, reserved bytes set, payload too long).
inline bool DecodeCaptureHeader(const std::uint8_t* in, CaptureHeader& h) {
    for (int i = 0; i < 4; ++i) {
        if (in[i] != kCaptureMagic[i]) return false;
    }
    const auto get16 = [](const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); };
    const auto get32 = [&](const std::uint8_t* p) {
        return static_cast<std::uint32_t>(get16(p)) << 16 | get16(p + 2);
    };
    h.interfaceIndex = get32(in + 4);
    h.source = get32(in + 8);
    h.sourcePort = get16(in + 12);
    h.destinationPort = get16(in + 14);
    h.length = get16(in + 16);
    return get16(in + 18) == 0 && h.length <= kMaxCapturePayload;
}

}  // namespace korvane::transport

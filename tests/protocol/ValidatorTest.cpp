#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/protocol/Hex.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using testhex::Bytes;
using testhex::FromHex;
using testhex::operator+;
using testhex::Repeat;
using testhex::ToHex;

enum class Protocol { Dh, Moi };

// One row of the table. The last three fields have defaults so that a rejected row can end at
// accepted; they are compared only when a reply comes back.
struct Datagram {
    const char* name;
    Protocol protocol;
    Bytes bytes;
    bool accepted;
    std::uint16_t command = 0;
    std::int32_t length = 0;
    std::size_t payloadOffset = 0;
};

// MO_I header by its table: "MO_I", opcode (2, LE), 9 reserved, body length (4, LE), 4 reserved.
Bytes MoiHeaderBytes(const char* opcode, const char* bodyLength) {
    // Both arguments are given in wire order, low byte first: "41 00 00 00" is a body length of
    // 65. The parts add up to 4 + 2 + 9 + 4 + 4 = 23 bytes.
    return FromHex("4D 4F 5F 49") + FromHex(opcode) + Repeat(9, 0) + FromHex(bodyLength) + Repeat(4, 0);
}

// The expected length differs by protocol. For DH it is the bytes received after the header, 324 -
// 4 = 320, while for MO_I it stays 65 whatever arrived or was declared. The MO_I rows sit on both
// sides of the length rule: with 88 bytes received, 88 - 23 = 65, so a declared 65 passes and 64
// fails. The 2^31 and 2^32-1 rows would fail if the declared length were compared as a signed
// number.
std::vector<Datagram> Datagrams() {
    return {
        // DH: header 'D' 'H', then the command word, LE: 0x0801 reply, 0x0101 search, 0x0102 set,
        // 0x0802 set acknowledgement.
        {"dh reply of 324 bytes", Protocol::Dh, FromHex("44 48 01 08") + Repeat(320, 0x31), true, 0x0801, 320,
         4},
        {"dh reply of 100 bytes", Protocol::Dh, FromHex("44 48 01 08") + Repeat(96, 0x31), true, 0x0801, 96,
         4},
        {"dh reply of header only", Protocol::Dh, FromHex("44 48 01 08"), true, 0x0801, 0, 4},
        {"dh reply filling the buffer", Protocol::Dh, FromHex("44 48 01 08") + Repeat(1396, 0x31), true,
         0x0801, 1396, 4},
        {"dh 'D' 'H' alone", Protocol::Dh, FromHex("44 48"), false},
        {"dh three bytes", Protocol::Dh, FromHex("44 48 01"), false},
        {"dh 'H' 'D'", Protocol::Dh, FromHex("48 44 01 08") + Repeat(320, 0x31), false},
        {"dh lower case", Protocol::Dh, FromHex("64 68 01 08") + Repeat(320, 0x31), false},
        {"dh set acknowledgement", Protocol::Dh, FromHex("44 48 02 08") + Repeat(320, 0x31), false},
        {"dh search request", Protocol::Dh, FromHex("44 48 01 01"), false},
        {"dh set request", Protocol::Dh, FromHex("44 48 02 01") + Repeat(320, 0x31), false},
        {"dh bytes swapped", Protocol::Dh, FromHex("44 48 08 01") + Repeat(320, 0x31), false},
        {"dh empty", Protocol::Dh, {}, false},

        // MO_I: accepted when n >= 23, magic "MO_I", opcode 1, unsigned body length >= n - 23.
        {"moi header only", Protocol::Moi, MoiHeaderBytes("01 00", "00 00 00 00"), true, 1, 65, 23},
        {"moi 88 bytes, length 65", Protocol::Moi, MoiHeaderBytes("01 00", "41 00 00 00") + Repeat(65, 0x31),
         true, 1, 65, 23},
        {"moi 88 bytes, length 1000", Protocol::Moi,
         MoiHeaderBytes("01 00", "E8 03 00 00") + Repeat(65, 0x31), true, 1, 65, 23},
        {"moi 88 bytes, length 2^31", Protocol::Moi,
         MoiHeaderBytes("01 00", "00 00 00 80") + Repeat(65, 0x31), true, 1, 65, 23},
        {"moi 88 bytes, length 2^32-1", Protocol::Moi,
         MoiHeaderBytes("01 00", "FF FF FF FF") + Repeat(65, 0x31), true, 1, 65, 23},
        {"moi 88 bytes, length 64", Protocol::Moi, MoiHeaderBytes("01 00", "40 00 00 00") + Repeat(65, 0x31),
         false},
        {"moi 88 bytes, length 0", Protocol::Moi, MoiHeaderBytes("01 00", "00 00 00 00") + Repeat(65, 0x31),
         false},
        {"moi 30 bytes, length 65", Protocol::Moi, MoiHeaderBytes("01 00", "41 00 00 00") + Repeat(7, 0x31),
         true, 1, 65, 23},
        {"moi 1400 bytes, length 1377", Protocol::Moi,
         MoiHeaderBytes("01 00", "61 05 00 00") + Repeat(1377, 0x31), true, 1, 65, 23},
        {"moi opcode 0 (a search)", Protocol::Moi,
         FromHex("4D 4F 5F 49 00 00 00 00 00 00 00 00 00 00 00 04 00"
                 "00 00 00 00 00 00 00 00 00 01"),
         false},
        {"moi opcode 2 (a set)", Protocol::Moi, MoiHeaderBytes("02 00", "3D 00 00 00") + Repeat(61, 0x31),
         false},
        {"moi opcode 0x0101", Protocol::Moi, MoiHeaderBytes("01 01", "41 00 00 00") + Repeat(65, 0x31),
         false},
        {"moi 22 bytes", Protocol::Moi, FromHex("4D 4F 5F 49 01 00") + Repeat(16, 0), false},
        {"moi magic MO_J", Protocol::Moi, FromHex("4D 4F 5F 4A 01 00") + Repeat(17, 0) + Repeat(65, 0x31),
         false},
        {"moi magic mo_i", Protocol::Moi, FromHex("6D 6F 5F 69 01 00") + Repeat(17, 0) + Repeat(65, 0x31),
         false},
        {"moi dh reply", Protocol::Moi, FromHex("44 48 01 08") + Repeat(320, 0x31), false},
        {"moi empty", Protocol::Moi, {}, false},
    };
}

TEST(Validators, AcceptOrDropEachDatagramAndHandOnThePayload) {
    for (const Datagram& d : Datagrams()) {
        SCOPED_TRACE(d.name);
        ASSERT_LE(d.bytes.size(), kReceiveBufferSize);
        std::array<std::uint8_t, kReceiveBufferSize> buffer{};
        if (!d.bytes.empty()) std::memcpy(buffer.data(), d.bytes.data(), d.bytes.size());
        const auto reply = d.protocol == Protocol::Dh
                               ? dh::ValidateDhDatagram(buffer.data(), d.bytes.size())
                               : moi::ValidateMoiDatagram(buffer.data(), d.bytes.size());
        ASSERT_EQ(d.accepted, reply.has_value());
        if (!reply) continue;
        EXPECT_EQ(d.command, reply->command);
        EXPECT_EQ(d.length, reply->length);
        EXPECT_EQ(static_cast<const void*>(buffer.data() + d.payloadOffset),
                  static_cast<const void*>(reply->payload));
    }
}

// The validators read only the bytes that arrived; what lies behind them in the buffer is no part
// of the datagram, and must not make a short datagram pass.
TEST(Validators, ShortDatagramsAreJudgedOnTheirOwnBytes) {
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    const Bytes dh = FromHex("44 48 01 08");
    std::memcpy(buffer.data(), dh.data(), dh.size());
    for (std::size_t n = 0; n < 4; ++n) EXPECT_FALSE(dh::ValidateDhDatagram(buffer.data(), n)) << n;

    const Bytes moi = MoiHeaderBytes("01 00", "00 00 00 00");
    std::memcpy(buffer.data(), moi.data(), moi.size());
    for (std::size_t n = 0; n < 23; ++n) EXPECT_FALSE(moi::ValidateMoiDatagram(buffer.data(), n)) << n;
}

// A short DH reply: the record behind the payload holds the datagram's bytes 4..99, then zeros.
TEST(Validators, ShortDhReplyYieldsARecordPaddedWithZeros) {
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    Bytes datagram = FromHex("44 48 01 08");
    for (int i = 0; i < 96; ++i) datagram.push_back(static_cast<std::uint8_t>(0x80 + i));
    std::memcpy(buffer.data(), datagram.data(), datagram.size());
    const auto reply = dh::ValidateDhDatagram(buffer.data(), datagram.size());
    ASSERT_TRUE(reply.has_value());

    std::array<std::uint8_t, 320> record{};
    device::RecordToBytes(device::RecordFromBytes(reply->payload), record.data());
    EXPECT_EQ(ToHex(datagram.data() + 4, 96), ToHex(record.data(), 96));
    EXPECT_EQ(ToHex(Repeat(224, 0)), ToHex(record.data() + 96, 224));
}

// A bare MO_I header with opcode 1 is a device whose every field reads zero.
TEST(Validators, BareMoiHeaderYieldsAnAllZeroDevice) {
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    const Bytes header = MoiHeaderBytes("01 00", "00 00 00 00");
    std::memcpy(buffer.data(), header.data(), header.size());
    const auto reply = moi::ValidateMoiDatagram(buffer.data(), header.size());
    ASSERT_TRUE(reply.has_value());

    const device::DeviceRecord record = moi::MoiReplyToRecord(reply->payload);
    for (const char* slot : {record.ip, record.mask, record.gateway, record.dns, record.extraAddress,
                             record.systemVersion, record.appVersion}) {
        EXPECT_EQ("0.0.0.0", device::ReadText(slot, 16));
    }
    EXPECT_EQ("", device::ReadText(record.p2pId));
    EXPECT_EQ("", device::ReadText(record.name));
    EXPECT_EQ(0, device::GetHttpPort(record));
}

}  // namespace
}  // namespace korvane::transport

/*
 * Checks a 320-byte camera record against layouts built byte by byte in the tests, so that a wrong
 * offset or width cannot cancel out between reader and writer. RecordFromBytes turns raw bytes
 * into a DeviceRecord, the text, port and DHCP helpers read or change single slots, and
 * RecordToBytes puts the record back into bytes for comparison. Text slots have a fixed width, and
 * what they hold is treated as plain bytes with no encoding assumed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "device/DeviceRecord.h"
#include "tests/protocol/Hex.h"

namespace korvane::device {
namespace {

using Bytes = std::array<std::uint8_t, kDeviceRecordSize>;

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    return testhex::ToHex(bytes, count);
}

// Copies the characters alone, with no NUL and no bounds check: offset plus length must stay
// within the record. Where a NUL is needed, it comes from the zeros already in the array.
void Put(Bytes& bytes, std::size_t offset, std::string_view text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// A record as a camera might send it, laid out by hand after the record table (offset, size):
// ip 0/16, mask 16/16, gateway 32/16, extraAddress 48/16, dns 64/16, reserved 80/6, httpPort 86/2 LE,
// p2pId 88/32, name 120/80, systemVersion 200/16, appVersion 216/16, user 232/32, password 264/32,
// reserved 296/1, dhcp 297/1, reserved 298/22.
Bytes CameraRecordBytes() {
    Bytes b{};
    Put(b, 0, "192.168.1.108");
    Put(b, 16, "255.255.255.0");
    Put(b, 32, "192.168.1.1");
    Put(b, 48, "10.9.8.7");
    Put(b, 64, "8.8.4.4");
    // Low byte first: 0x90 + 0x1F * 256 = 8080.
    b[86] = 0x90;
    b[87] = 0x1F;
    Put(b, 88, "P2P-0123456789");
    Put(b, 120, "Front door");
    Put(b, 200, "2.4.0.17");
    Put(b, 216, "V5.2.1");
    Put(b, 232, "admin");
    Put(b, 264, "secret");
    b[297] = 1;
    return b;
}

TEST(DeviceRecord, ReadsEveryFieldAtItsOffset) {
    const DeviceRecord record = RecordFromBytes(CameraRecordBytes().data());
    EXPECT_EQ("192.168.1.108", ReadText(record.ip));
    EXPECT_EQ("255.255.255.0", ReadText(record.mask));
    EXPECT_EQ("192.168.1.1", ReadText(record.gateway));
    EXPECT_EQ("10.9.8.7", ReadText(record.extraAddress));
    EXPECT_EQ("8.8.4.4", ReadText(record.dns));
    EXPECT_EQ(8080, GetHttpPort(record));
    EXPECT_EQ("P2P-0123456789", ReadText(record.p2pId));
    EXPECT_EQ("Front door", ReadText(record.name));
    EXPECT_EQ("2.4.0.17", ReadText(record.systemVersion));
    EXPECT_EQ("V5.2.1", ReadText(record.appVersion));
    EXPECT_EQ("admin", ReadText(record.user));
    EXPECT_EQ("secret", ReadText(record.password));
    EXPECT_TRUE(IsDhcp(record));
}

// A record from the wire keeps every byte it came with, the reserved ones too, and each writer
// changes its own slot and nothing else.
TEST(DeviceRecord, WritersChangeOnlyTheirSlotAndTheRestGoesBackOutAsItCameIn) {
    Bytes in;
    // Gives 11, 48, 85 and so on modulo 256. Since 37 is odd, a value comes back only after 256
    // bytes, so a slot written at a shifted offset shows up in the comparison.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 37 + 11);
    DeviceRecord record = RecordFromBytes(in.data());
    WriteText(record.ip, "10.0.0.1");
    WriteText(record.user, "admin");
    SetHttpPort(record, 8080);
    SetDhcp(record, true);
    Bytes out{};
    RecordToBytes(record, out.data());

    Bytes expected = in;
    const auto slot = [&](std::size_t offset, std::size_t width, std::string_view text) {
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(offset), width, std::uint8_t{0});
        Put(expected, offset, text);
    };
    slot(0, 16, "10.0.0.1");
    slot(232, 32, "admin");
    expected[86] = 0x90;
    expected[87] = 0x1F;
    expected[297] = 1;
    EXPECT_EQ(Hex(expected.data(), expected.size()), Hex(out.data(), out.size()));
}

TEST(DeviceRecord, FullSlotWithoutNulIsReadToItsEndAndNoFurther) {
    Bytes b = CameraRecordBytes();
    Put(b, 0, "1234567890ABCDEF");  // all 16 bytes of ip, no NUL; mask follows at 16
    Put(b, 200, "9999999999999999");
    const DeviceRecord record = RecordFromBytes(b.data());
    EXPECT_EQ("1234567890ABCDEF", ReadText(record.ip));
    EXPECT_EQ("9999999999999999", ReadText(record.systemVersion));
    EXPECT_EQ("255.255.255.0", ReadText(record.mask));
}

TEST(DeviceRecord, ReaderStopsAtTheFirstNul) {
    Bytes b{};
    // The explicit length of 10 carries the NUL and "hidden" into the slot; a view made from the
    // literal alone would end at "cam".
    Put(b, 120, std::string_view("cam\0hidden", 10));
    EXPECT_EQ("cam", ReadText(RecordFromBytes(b.data()).name));
}

TEST(DeviceRecord, WriterClearsTheSlotAndCutsToWidthLessOne) {
    DeviceRecord record = RecordFromBytes(CameraRecordBytes().data());
    struct Case {
        std::string_view text;
        std::string_view stored;
    };
    const Case cases[] = {
        {"10.0.0.1", "10.0.0.1"},                   // shorter text over a longer one: tail cleared
        {"", ""},                                   // empty clears the slot
        {std::string_view{}, ""},                   // no characters and no pointer at all
        {"255.255.255.255", "255.255.255.255"},     // 15 characters: fits with its NUL
        {"1234567890ABCDEFGH", "1234567890ABCDE"},  // too long: cut to 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Leftover bytes of the earlier content would show as x behind the new text.
        std::memset(record.ip, 'x', sizeof record.ip);
        WriteText(record.ip, c.text);
        EXPECT_EQ(c.stored, ReadText(record.ip));
        Bytes out{};
        RecordToBytes(record, out.data());
        std::array<std::uint8_t, 16> expected{};
        std::memcpy(expected.data(), c.stored.data(), c.stored.size());
        // Compares all 16 raw bytes, since ReadText stops at the NUL and cannot show what lies
        // behind it.
        EXPECT_EQ(Hex(expected.data(), 16), Hex(out.data(), 16));
        EXPECT_EQ("255.255.255.0", ReadText(record.mask));
    }
}

TEST(DeviceRecord, HttpPortIsLittleEndianAndUnsigned) {
    DeviceRecord record = EmptyRecord();
    SetHttpPort(record, 8080);
    Bytes out{};
    RecordToBytes(record, out.data());
    EXPECT_EQ("90 1F", Hex(out.data() + 86, 2));

    Bytes in{};
    // High bits set in the bytes catch a sign extension: 0xFFFF has to read as 65535, and 0x8001
    // as 32769 and not as -32767.
    in[86] = 0xFF;
    in[87] = 0xFF;
    EXPECT_EQ(65535, GetHttpPort(RecordFromBytes(in.data())));
    in[86] = 0x01;
    in[87] = 0x80;
    EXPECT_EQ(32769, GetHttpPort(RecordFromBytes(in.data())));
}

TEST(DeviceRecord, DhcpReadsAnyNonZeroAsOnAndWritesZeroOrOne) {
    Bytes in{};
    for (int value : {1, 2, 0x80, 0xFF}) {
        in[297] = static_cast<std::uint8_t>(value);
        EXPECT_TRUE(IsDhcp(RecordFromBytes(in.data()))) << value;
    }
    in[297] = 0;
    DeviceRecord record = RecordFromBytes(in.data());
    EXPECT_FALSE(IsDhcp(record));

    // Starts from a non-zero value other than 1, so that SetDhcp has to store exactly 1 and cannot
    // leave what already counts as on.
    record.dhcp = 0x7F;
    SetDhcp(record, true);
    EXPECT_EQ(1, record.dhcp);
    SetDhcp(record, false);
    EXPECT_EQ(0, record.dhcp);
}

TEST(DeviceRecord, NameThatIsNotUtf8KeepsItsBytes) {
    Bytes in{};
    // Not valid UTF-8 in several ways: 0xC3 lacks its continuation byte, 0xFF and 0xFE never
    // occur, 0x80 stands alone and 0xE4 0xB8 is one byte short. Code that decoded the name would
    // alter or drop some of them.
    const std::uint8_t name[] = {0xC3, 0x28, 0xFF, 0xFE, 0x80, 'a', 0xE4, 0xB8};
    std::memcpy(in.data() + 120, name, sizeof name);
    const DeviceRecord record = RecordFromBytes(in.data());
    const std::string_view text = ReadText(record.name);
    EXPECT_EQ(Hex(name, sizeof name), Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    Bytes out{};
    RecordToBytes(record, out.data());
    EXPECT_EQ(Hex(in.data() + 120, 80), Hex(out.data() + 120, 80));
}

TEST(DeviceRecord, EmptyRecordIsAllZero) {
    Bytes out;
    // Without this fill, a byte that RecordToBytes left unwritten could be zero by chance.
    out.fill(0xAA);
    RecordToBytes(EmptyRecord(), out.data());
    EXPECT_EQ(Hex(Bytes{}.data(), kDeviceRecordSize), Hex(out.data(), out.size()));
}

}  // namespace
}  // namespace korvane::device

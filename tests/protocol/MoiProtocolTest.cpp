#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "device/DeviceRecord.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/protocol/Hex.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using testhex::Bytes;
using testhex::FromHex;
using testhex::operator+;
using testhex::Repeat;
using testhex::Text;
using testhex::ToHex;

// The whole search request as the MO_I search request description gives it.
TEST(MoiProtocol, SearchRequestIsTheTwentySevenListedBytes) {
    EXPECT_EQ(ToHex(FromHex("4D 4F 5F 49 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00"
                            "00 00 00 01")),
              ToHex(moi::BuildMoiSearchRequest()));
}

// Set request layout: header (magic, opcode 2 LE, 9 reserved, body length 61 LE, 4 reserved), then
// body: 4 zero, P2P identifier 13, user 13, password 13, ip 4, mask 4, gateway 4, dns 4, port 2 BE.
TEST(MoiProtocol, SetRequestForAKnownRecord) {
    device::DeviceRecord record = device::EmptyRecord();
    device::WriteText(record.ip, "192.168.1.108");
    device::WriteText(record.mask, "255.255.255.0");
    device::WriteText(record.gateway, "192.168.1.1");
    device::WriteText(record.dns, "8.8.8.8");
    device::WriteText(record.extraAddress, "7.7.7.7");
    device::SetHttpPort(record, 8080);
    device::WriteText(record.p2pId, "ABCD1234EFGH5678");
    device::WriteText(record.name, "Never sent");
    device::WriteText(record.systemVersion, "9.9.9.9");
    device::WriteText(record.appVersion, "8.8.8.8");
    device::WriteText(record.user, "administrator1234567");  // 20 characters
    device::WriteText(record.password, "pw");
    device::SetDhcp(record, true);

    const Bytes expected = FromHex(
        "4D 4F 5F 49 02 00 00 00 00 00 00 00 00 00 00 3D 00 00 00 00 00 00 00"  // header
        "00 00 00 00"                                                           // zero
        "41 42 43 44 31 32 33 34 45 46 47 48 35"                                // "ABCD1234EFGH5"
        "61 64 6D 69 6E 69 73 74 72 61 74 6F 72"                                // "administrator"
        "70 77 00 00 00 00 00 00 00 00 00 00 00"                                // "pw"
        "C0 A8 01 6C"                                                           // 192.168.1.108
        "FF FF FF 00"                                                           // 255.255.255.0
        "C0 A8 01 01"                                                           // 192.168.1.1
        "08 08 08 08"                                                           // 8.8.8.8
        "1F 90");                                                               // 8080
    ASSERT_EQ(84u, expected.size());
    EXPECT_EQ(ToHex(expected), ToHex(moi::BuildMoiSetRequest(record)));
}

TEST(MoiProtocol, SetRequestUsesTheFirstFourPiecesOfAnAddressAndLeavesTheRecordAlone) {
    device::DeviceRecord record = device::EmptyRecord();
    std::memcpy(record.ip, "1.2.3.4.5.6.7.8.", 16);  // fills the slot, no NUL; mask follows
    device::WriteText(record.mask, "255.255.255.0");
    device::WriteText(record.gateway, "10..0...0.1");
    device::WriteText(record.dns, "");
    device::DeviceRecord before;
    std::memcpy(&before, &record, sizeof record);

    const auto datagram = moi::BuildMoiSetRequest(record);
    EXPECT_EQ("01 02 03 04 FF FF FF 00 0A 00 00 01 00 00 00 00", ToHex(datagram.data() + 66, 16));
    EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record));
}

TEST(MoiProtocol, AddressTextsAreReadPieceByPieceLikeAtoi) {
    struct Case {
        std::string_view text;
        std::string_view octets;
    };
    const Case cases[] = {
        {"192.168.1.108", "C0 A8 01 6C"},
        {"1.2.3.4.5", "01 02 03 04"},   // more than four pieces: the first four
        {"1..2...3.4", "01 02 03 04"},  // empty pieces skipped
        {".1.2.", "01 02 00 00"},       // missing octets stay 0
        {"", "00 00 00 00"},
        {"...", "00 00 00 00"},
        {" +12.\t-1.abc.300", "0C FF 00 2C"},  // blanks, signs, no digits, low 8 bits
        {"7x9.8 .-256.1000", "07 08 00 E8"},   // conversion stops at the first non-digit
        {"99999999999.1.1.1", "FF 01 01 01"},  // past 32 bits: still the value's low 8 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.octets, ToHex(moi::MoiAddressOctets(c.text))) << '"' << c.text << '"';
    }
}

// Search reply body layout: P2P identifier 0/13, name 13/21, ip 34, mask 38, gateway 42, dns 46,
// unread 50/4, system version 54/4, application version 58/4, port 62/2 big-endian, unread 64.
Bytes ReplyBody() {
    return Text("ABCDEFGHIJKLM")            // 13-byte identifier, no terminator
           + Text("Camera-Front-Door-001")  // 21-byte name, no terminator
           + FromHex("C0 A8 01 C8")         // 192.168.1.200
           + FromHex("FF FF FF 00") + FromHex("C0 A8 01 01") + FromHex("08 08 04 04") +
           FromHex("EE EE EE EE")    // not read
           + FromHex("01 02 03 C8")  // 1.2.3.-56
           + FromHex("80 80 80 80")  // -128.-128.-128.-128, 19 characters
           + FromHex("1F 90")        // 8080
           + FromHex("EE");          // not read
}

// The whole record expected from ReplyBody, by the record table's offsets.
Bytes RecordFromReplyBody() {
    Bytes record(320, 0);
    auto put = [&record](std::size_t offset, std::string_view text) {
        std::memcpy(record.data() + offset, text.data(), text.size());
    };
    put(0, "192.168.1.200");
    put(16, "255.255.255.0");
    put(32, "192.168.1.1");
    put(48, "0.0.0.0");
    put(64, "8.8.4.4");
    record[86] = 0x90;
    record[87] = 0x1F;
    put(88, "ABCDEFGHIJKLM");
    put(120, "Camera-Front-Door-001");
    put(200, "1.2.3.-56");
    put(216, "-128.-128.-128.");  // cut to 15 characters; byte 231 stays the NUL
    return record;
}

TEST(MoiProtocol, ReplyBecomesARecordByteForByte) {
    const Bytes body = ReplyBody();
    ASSERT_EQ(65u, body.size());
    const device::DeviceRecord record = moi::MoiReplyToRecord(body.data());
    std::array<std::uint8_t, 320> bytes{};
    device::RecordToBytes(record, bytes.data());
    EXPECT_EQ(ToHex(RecordFromReplyBody()), ToHex(bytes));

    EXPECT_EQ("ABCDEFGHIJKLM", device::ReadText(record.p2pId));
    EXPECT_EQ("Camera-Front-Door-001", device::ReadText(record.name));
    EXPECT_EQ(8080, device::GetHttpPort(record));
    EXPECT_FALSE(device::IsDhcp(record));
}

TEST(MoiProtocol, VersionBytesPrintSignedAndNeverPassTheirSlot) {
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        {"01 02 03 C8", "1.2.3.-56"},
        {"FF 00 7F 80", "-1.0.127.-128"},
        {"80 80 80 80", "-128.-128.-128."},
        {"81 82 83 00", "-127.-126.-125."},  // "-127.-126.-125.0" is 16 characters
        {"9C 9C 9C 9C", "-100.-100.-100."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        Bytes body(65, 0);
        const Bytes version = FromHex(c.bytes);
        std::copy(version.begin(), version.end(), body.begin() + 54);
        std::copy(version.begin(), version.end(), body.begin() + 58);
        const device::DeviceRecord record = moi::MoiReplyToRecord(body.data());
        EXPECT_EQ(c.text, device::ReadText(record.systemVersion));
        EXPECT_EQ(c.text, device::ReadText(record.appVersion));
        EXPECT_EQ(0, record.systemVersion[15]);
        EXPECT_EQ(0, record.appVersion[15]);
        EXPECT_EQ("", device::ReadText(record.user));
    }
}

TEST(MoiProtocol, AddressOctetsPrintUnsigned) {
    Bytes body(65, 0);
    const Bytes octets = FromHex("FF FF FF FF C8 80 81 FE");
    std::copy(octets.begin(), octets.end(), body.begin() + 34);
    const device::DeviceRecord record = moi::MoiReplyToRecord(body.data());
    EXPECT_EQ("255.255.255.255", device::ReadText(record.ip));
    EXPECT_EQ("200.128.129.254", device::ReadText(record.mask));
    EXPECT_EQ("0.0.0.0", device::ReadText(record.gateway));
}

// A camera's reply travels to the record and a set request goes back: the port comes out as it went in.
TEST(MoiProtocol, PortBytesOfAReplyComeBackInTheSetRequest) {
    const device::DeviceRecord record = moi::MoiReplyToRecord(ReplyBody().data());
    const auto datagram = moi::BuildMoiSetRequest(record);
    EXPECT_EQ("1F 90", ToHex(datagram.data() + 82, 2));
    EXPECT_EQ("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D", ToHex(datagram.data() + 27, 13));
    EXPECT_EQ(ToHex(Repeat(26, 0)), ToHex(datagram.data() + 40, 26));
    EXPECT_EQ("C0 A8 01 C8 FF FF FF 00 C0 A8 01 01 08 08 04 04", ToHex(datagram.data() + 66, 16));
}

}  // namespace
}  // namespace korvane::transport

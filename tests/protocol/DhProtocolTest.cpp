#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "tests/protocol/Hex.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using testhex::Bytes;
using testhex::FromHex;
using testhex::operator+;
using testhex::ToHex;

// DH header table: 'D' 'H', operation 0x01 search, direction 0x01 from the computer.
TEST(DhProtocol, SearchRequestIsTheFourHeaderBytes) {
    EXPECT_EQ("44 48 01 01", ToHex(dh::BuildDhSearchRequest()));
}

// A search reply as a camera sends it (header 0x44 0x48 0x01 0x08, then the 320-byte record),
// every record byte set so that any byte the set request failed to carry back shows.
Bytes CameraSearchReply() {
    Bytes reply = FromHex("44 48 01 08");
    for (int i = 0; i < 320; ++i) reply.push_back(static_cast<std::uint8_t>(i * 29 + 7));
    return reply;
}

void Patch(Bytes& bytes, std::size_t offset, const Bytes& with) {
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Applying network settings changes ip, mask, gateway, dns, httpPort, dhcp, user and password and
// sends the rest of the record back exactly as the camera reported it. Expected datagram: set
// request header 0x44 0x48 0x02 0x01, then the reply's record with those fields (record offset + 4)
// replaced by the literal slot contents of the record table.
TEST(DhProtocol, SetRequestCarriesTheStoredRecordWithTheChangedFields) {
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    const Bytes reply = CameraSearchReply();
    std::memcpy(buffer.data(), reply.data(), reply.size());
    const auto accepted = dh::ValidateDhDatagram(buffer.data(), reply.size());
    ASSERT_TRUE(accepted.has_value());

    device::DeviceEntry entry{device::RecordFromBytes(accepted->payload), 2, 1, dh::kProtocolDh};
    device::DeviceRecord& record = entry.record;
    device::WriteText(record.ip, "10.1.2.3");
    device::WriteText(record.mask, "255.255.0.0");
    device::WriteText(record.gateway, "10.1.0.1");
    device::WriteText(record.dns, "10.1.0.2");
    device::SetHttpPort(record, 8081);
    device::SetDhcp(record, false);
    device::WriteText(record.user, "admin");
    device::WriteText(record.password, "pass1234");

    Bytes expected = reply;
    Patch(expected, 0, FromHex("44 48 02 01"));
    Patch(expected, 4 + 0, FromHex("31 30 2E 31 2E 32 2E 33 00 00 00 00 00 00 00 00"));
    Patch(expected, 4 + 16, FromHex("32 35 35 2E 32 35 35 2E 30 2E 30 00 00 00 00 00"));
    Patch(expected, 4 + 32, FromHex("31 30 2E 31 2E 30 2E 31 00 00 00 00 00 00 00 00"));
    Patch(expected, 4 + 64, FromHex("31 30 2E 31 2E 30 2E 32 00 00 00 00 00 00 00 00"));
    Patch(expected, 4 + 86, FromHex("91 1F"));
    Patch(expected, 4 + 232, FromHex("61 64 6D 69 6E") + testhex::Repeat(27, 0));
    Patch(expected, 4 + 264, FromHex("70 61 73 73 31 32 33 34") + testhex::Repeat(24, 0));
    Patch(expected, 4 + 297, FromHex("00"));

    const auto datagram = dh::BuildDhSetRequest(entry.record);
    ASSERT_EQ(324u, datagram.size());
    EXPECT_EQ(ToHex(expected), ToHex(datagram));
}

}  // namespace
}  // namespace korvane::transport

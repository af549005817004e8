// The camera side of the two protocols as korvane-camsim plays it, against the datagram tables.
#include <gtest/gtest.h>

#include <cstring>

#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/protocol/Hex.h"
#include "tools/camsim/SimCamera.h"
#include "transport/SearchChannel.h"

namespace korvane::camsim {
namespace {

using channeltest::Hex;
using testhex::FromHex;

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    return Hex(bytes.data(), bytes.size());
}

SimCamera OneCamera(const std::string& json) {
    std::string error;
    auto cameras = CamerasFromJson("[" + json + "]", CameraDefaults{}, &error);
    // EXPECT, because ASSERT works only in functions that return void. The test then goes on with
    // a default camera instead of reading an empty result.
    EXPECT_TRUE(cameras.has_value()) << error;
    return cameras && !cameras->empty() ? cameras->front() : SimCamera{};
}

TEST(CamsimReplies, MoiSearchReplyFollowsTheHeaderAndBodyTables) {
    // The P2P id (16 characters) and the name (24) are longer than their fields, so both are cut
    // and fill them with no closing zero. The body adds up as 13 + 21 + 16 + 4 + 8 + 2 + 1 = 65,
    // sent as 41000000 with the low byte first, while port 8080 goes out high byte first as 1f90.
    const SimCamera camera = OneCamera(R"({"protocol": "MO_I", "ip": "192.168.1.200", "mask": "255.255.255.0",
        "gateway": "192.168.1.1", "dns": "8.8.8.8", "httpPort": 8080, "p2pId": "ABCDEFGHIJKLMNOP",
        "name": "Camera name that is long", "systemVersion": "1.2.3.200", "appVersion": "4.5.6.7"})");
    // clang-format off
    const std::string expected =
        "4d4f5f49" "0100" "000000000000000000" "41000000" "00000000"  // header: opcode 1, body length 65
        "4142434445464748494a4b4c4d"                                  // P2P id, first 13 bytes
        "43616d657261206e616d652074686174206973206c"                  // name, first 21 bytes
        "c0a801c8" "ffffff00" "c0a80101" "08080808"                   // ip, mask, gateway, dns
        "00000000"                                                    // not read
        "010203c8" "04050607"                                         // versions as four bytes
        "1f90" "00";                                                  // HTTP port big-endian, not read
    // clang-format on
    EXPECT_EQ(HexOf(BuildMoiSearchReply(camera)), expected);
}

TEST(CamsimReplies, DhSearchReplyIsTheHeaderAndTheWholeRecord) {
    const SimCamera camera =
        OneCamera(R"({"ip": "10.0.0.9", "httpPort": 8080, "p2pId": "XY", "dhcp": true})");
    const auto reply = BuildDhSearchReply(camera);
    // Four header bytes and a record of 320.
    ASSERT_EQ(reply.size(), 324u);
    EXPECT_EQ(HexOf({reply.begin(), reply.begin() + 16}), "4448010831302e302e302e3900000000");
    // The port sits at offset 86 of the record, low byte first (8080 is 0x1f90, sent as 90 1f),
    // the other way round from MO_I. The P2P id "XY" follows at offset 88.
    EXPECT_EQ(HexOf({reply.begin() + 4 + 86, reply.begin() + 4 + 90}), "901f5859");
    // Offset 297 of the record holds the DHCP flag.
    EXPECT_EQ(reply[4 + 297], 1);
    const auto ack = BuildDhSetAcknowledgement(camera);
    // The third byte tells search (01) from set (02), and the fourth a request (01) from an answer
    // (08).
    EXPECT_EQ(HexOf({ack.begin(), ack.begin() + 4}), "44480208");
}

TEST(CamsimRequests, RequestsAreToldApartByMagicCommandAndLength) {
    // clang-format off
    const std::string dhSet = "44480201" + std::string(640, '0');
    // The length field counts the body alone: 4 bytes after a header of 23, so 27 in all.
    const std::string moiSearch = "4d4f5f49" "0000" "000000000000000000" "04000000" "00000000" "00000001";
    // 0x3d is 61, which the 122 zero digits supply, giving a datagram of 84 bytes.
    const std::string moiSet = "4d4f5f49" "0200" "000000000000000000" "3d000000" "00000000" + std::string(122, '0');
    // clang-format on
    const struct {
        std::string hex;
        RequestKind kind;
    } cases[] = {
        {"44480101", RequestKind::DhSearch},
        {dhSet, RequestKind::DhSet},
        {"44480201", RequestKind::None},  // a set request without its record
        {"44480108", RequestKind::None},
        {"48440101", RequestKind::None},
        {moiSearch, RequestKind::MoiSearch},
        {moiSet, RequestKind::MoiSet},
        {moiSet.substr(0, 82), RequestKind::None},
        {"4d4f5f49"
         "0100" +
             std::string(34, '0'),
         RequestKind::None},
        {"", RequestKind::None},
    };
    // The refused cases include a camera's own answers (44480108, and MO_I opcode 1), swapped
    // magic bytes, and a set request cut to 41 bytes although its header announces a body of 61.
    for (const auto& c : cases) {
        const auto bytes = FromHex(c.hex);
        // For the empty case data() may be null, so ClassifyRequest has to look at the length
        // before it reads a byte.
        EXPECT_EQ(ClassifyRequest(bytes.data(), bytes.size()), c.kind) << c.hex;
    }
}

TEST(CamsimRequests, MoiSetRequestChangesOnlyTheCameraWithThatIdAndCredentials) {
    // clang-format off
    const std::string request =
        "4d4f5f49" "0200" "000000000000000000" "3d000000" "00000000"  // header: opcode 2, body length 61
        "00000000"                                                    // zero
        "4d4f4953494d30303030303031"                                  // "MOISIM0000001"
        "61646d696e0000000000000000"                                  // user "admin"
        "00000000000000000000000000"                                  // empty password
        "0a010062" "ffff0000" "0a010001" "08080404"                   // ip, mask, gateway, dns
        "1f90";                                                       // HTTP port 8080
    // clang-format on
    const auto bytes = FromHex(request);
    // A header of 23 bytes and a body of 61: 4 + 13 + 13 + 13 + 16 + 2. A slip in the hex text
    // shows up here and not as a puzzling refusal below.
    ASSERT_EQ(bytes.size(), 84u);

    // Neither user nor password is given, so this also pins the defaults: "admin" with an empty
    // password is accepted.
    SimCamera target = OneCamera(R"({"protocol": "MO_I", "p2pId": "MOISIM0000001", "name": "kept"})");
    ASSERT_TRUE(ApplyMoiSet(target, bytes.data(), bytes.size()));
    EXPECT_EQ(device::ReadText(target.record.ip), "10.1.0.98");
    EXPECT_EQ(device::ReadText(target.record.mask), "255.255.0.0");
    EXPECT_EQ(device::ReadText(target.record.gateway), "10.1.0.1");
    EXPECT_EQ(device::ReadText(target.record.dns), "8.8.4.4");
    EXPECT_EQ(device::GetHttpPort(target.record), 8080);
    // The request has no field for the name, so applying it must leave the name alone.
    EXPECT_EQ(device::ReadText(target.record.name), "kept");

    // The id differs only in its last digit, so a comparison that stops early would be caught. The
    // address must survive the refusal.
    SimCamera other = OneCamera(R"({"protocol": "MO_I", "p2pId": "MOISIM0000002", "ip": "192.168.1.5"})");
    EXPECT_FALSE(ApplyMoiSet(other, bytes.data(), bytes.size()));
    EXPECT_EQ(device::ReadText(other.record.ip), "192.168.1.5");

    // The id matches this time, so the password alone decides.
    SimCamera guarded = OneCamera(R"({"protocol": "MO_I", "p2pId": "MOISIM0000001", "password": "secret"})");
    EXPECT_FALSE(ApplyMoiSet(guarded, bytes.data(), bytes.size()));
}

TEST(CamsimRequests, DhSetRequestChangesTheNetworkSettingsOfTheCameraWithThatId) {
    SimCamera camera = OneCamera(R"({"p2pId": "DHSIM00000007", "name": "kept", "ip": "192.168.1.7"})");
    // Starting from the camera's own record carries its P2P id into the request, which is what
    // makes it match later.
    device::DeviceRecord wanted = camera.record;
    device::WriteText(wanted.ip, "10.1.0.7");
    // The record sent does hold another name, so the check at the end proves that a set request
    // takes over network settings and not the whole record.
    device::WriteText(wanted.name, "not taken");
    device::SetHttpPort(wanted, 81);
    device::SetDhcp(wanted, true);
    std::vector<std::uint8_t> request = {0x44, 0x48, 0x02, 0x01};
    // The buffer must have its full size before RecordToBytes writes the record behind the four
    // header bytes; the new bytes are zero.
    request.resize(324);
    device::RecordToBytes(wanted, request.data() + 4);

    SimCamera other = OneCamera(R"({"p2pId": "DHSIM00000008", "ip": "192.168.1.8"})");
    EXPECT_FALSE(ApplyDhSet(other, request.data(), request.size()));
    EXPECT_EQ(device::ReadText(other.record.ip), "192.168.1.8");

    ASSERT_TRUE(ApplyDhSet(camera, request.data(), request.size()));
    EXPECT_EQ(device::ReadText(camera.record.ip), "10.1.0.7");
    EXPECT_EQ(device::GetHttpPort(camera.record), 81);
    EXPECT_TRUE(device::IsDhcp(camera.record));
    EXPECT_EQ(device::ReadText(camera.record.name), "kept");
}

TEST(CamsimMalformed, NoMalformedDatagramIsEmptyOrPassesAReplyValidator) {
    for (int i = 0; i < 12; ++i) {
        for (const auto protocol : {CameraProtocol::Dh, CameraProtocol::Moi}) {
            const auto datagram = MalformedDatagram(protocol, i);
            ASSERT_FALSE(datagram.empty());
            std::uint8_t buffer[transport::kReceiveBufferSize] = {};
            const std::size_t n = std::min(datagram.size(), sizeof buffer);
            std::memcpy(buffer, datagram.data(), n);
            EXPECT_FALSE(dh::ValidateDhDatagram(buffer, n).has_value()) << i;
            EXPECT_FALSE(moi::ValidateMoiDatagram(buffer, n).has_value()) << i;
        }
    }
}

TEST(CamsimCameras, GeneratedCamerasCountUpFromTheSubnetsFirstHost) {
    CameraDefaults defaults;
    defaults.network = 0x0A010000;
    defaults.prefixLength = 16;
    std::string error;
    const auto cameras = GenerateCameras(2, 1, defaults, &error);
    ASSERT_TRUE(cameras.has_value()) << error;
    ASSERT_EQ(cameras->size(), 3u);
    const char* const ips[] = {"10.1.0.1", "10.1.0.2", "10.1.0.3"};
    const char* const ids[] = {"DHSIM00000001", "DHSIM00000002", "MOISIM0000001"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(device::ReadText((*cameras)[i].record.ip), ips[i]);
        EXPECT_EQ(device::ReadText((*cameras)[i].record.p2pId), ids[i]);
        EXPECT_EQ(device::ReadText((*cameras)[i].record.mask), "255.255.0.0");
        // The gateway is the subnet's last host, one below the broadcast address 10.1.255.255.
        EXPECT_EQ(device::ReadText((*cameras)[i].record.gateway), "10.1.255.254");
    }
    EXPECT_EQ((*cameras)[2].protocol, CameraProtocol::Moi);

    defaults.prefixLength = 30;
    // A /30 has four addresses, of which network and broadcast are not for hosts. That leaves two
    // for three cameras, and the message counts the gateway's address as one of them.
    EXPECT_FALSE(GenerateCameras(2, 1, defaults, &error).has_value());
    EXPECT_NE(error.find("room for 2"), std::string::npos) << error;
}

TEST(CamsimCameras, ACameraFileWithAMistakeIsRefusedWithTheReason) {
    const struct {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"({"protocol": "DH"})", "JSON array"},
        {R"([{"protocol": "XX"}])", "protocol must be"},
        {R"([{"ipAddress": "1.2.3.4"}])", "unknown key \"ipAddress\""},
        {R"([{"ip": "1.2.3"}])", "not a dotted-quad"},
        {R"([{"httpPort": 70000}])", "out of range"},
        {R"([{"protocol": "MO_I", "systemVersion": "1.2"}])", "four numbers"},
        {R"([{"reply": "multicast"}])", "reply must be"},
        {R"([{"protocol": "onvif", "lateAnswers": {"SetDNS": 1}}])", "lateAnswers must be a list"},
        {R"([{"protocol": "onvif", "lateAnswers": [{"operation": "SetDNS"}]}])",
         "needs operation and delayMs"},
        {R"([{"protocol": "onvif", "lateAnswers": [{"operation": "SetDNS", "delayMs": 5, "from": 0}]}])",
         "from at least 1"},
        {R"([{"protocol": "onvif", "faultOnSet": -1}])", "faultOnSet must be"},
        {R"([1])", "not an object"},
        {R"([{"ip": 5}])", "type must be string"},
        {"[", "parse error"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(CamerasFromJson(c.json, CameraDefaults{}, &error).has_value()) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " gave: " << error;
    }
}

}  // namespace
}  // namespace korvane::camsim

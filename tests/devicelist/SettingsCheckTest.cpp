#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SettingsCheck.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"

namespace korvane::core {
namespace {

// The addresses are kept as text so that a row can also hold one that does not parse, such as
// "192.168.1". An empty expected list means the settings are accepted.
struct Case {
    const char* what;
    bool dhcp;
    const char* ip;
    const char* mask;
    const char* gateway;
    std::uint16_t port;
    std::vector<SettingsIssue> expected;
};

// Fields that are not set here stay zero, so user and password are empty and cannot add issues of
// their own.
device::DeviceRecord Record(const Case& c) {
    device::DeviceRecord record{};
    record.dhcp = c.dhcp ? 1 : 0;
    device::WriteText(record.ip, c.ip);
    device::WriteText(record.mask, c.mask);
    device::WriteText(record.gateway, c.gateway);
    device::SetHttpPort(record, c.port);
    return record;
}

using F = SettingsField;
using P = SettingsProblem;

TEST(SettingsCheckTest, RefusesSettingsThatLeaveACameraUnreachable) {
    const std::vector<Case> cases = {
        {"ordinary /24", false, "192.168.1.10", "255.255.255.0", "192.168.1.1", 80, {}},
        {"no gateway", false, "192.168.1.10", "255.255.255.0", "0.0.0.0", 80, {}},
        {"/30 host", false, "10.0.0.1", "255.255.255.252", "10.0.0.2", 80, {}},
        {"/31 takes both numbers", false, "10.0.0.0", "255.255.255.254", "0.0.0.0", 80, {}},
        {"/32", false, "10.0.0.7", "255.255.255.255", "0.0.0.0", 80, {}},
        {"mask with a hole",
         false,
         "192.168.1.10",
         "0.255.255.0",
         "0.0.0.0",
         80,
         {{F::Mask, P::MaskNotContiguous}}},
        {"mask 255.0.255.0",
         false,
         "192.168.1.10",
         "255.0.255.0",
         "0.0.0.0",
         80,
         {{F::Mask, P::MaskNotContiguous}}},
        {"mask zero", false, "192.168.1.10", "0.0.0.0", "0.0.0.0", 80, {{F::Mask, P::MaskEmpty}}},
        {"address zero (a blank form)",
         false,
         "0.0.0.0",
         "255.255.255.0",
         "0.0.0.0",
         80,
         {{F::Ip, P::AddressUnusable}}},
        {"all ones", false, "255.255.255.255", "255.255.255.0", "0.0.0.0", 80, {{F::Ip, P::AddressUnusable}}},
        {"loopback", false, "127.0.0.5", "255.0.0.0", "0.0.0.0", 80, {{F::Ip, P::AddressUnusable}}},
        {"multicast", false, "224.0.0.1", "255.255.255.0", "0.0.0.0", 80, {{F::Ip, P::AddressUnusable}}},
        {"class E", false, "240.1.2.3", "255.255.255.0", "0.0.0.0", 80, {{F::Ip, P::AddressUnusable}}},
        {"network address",
         false,
         "192.168.1.0",
         "255.255.255.0",
         "0.0.0.0",
         80,
         {{F::Ip, P::AddressIsNetwork}}},
        {"broadcast address",
         false,
         "192.168.1.255",
         "255.255.255.0",
         "0.0.0.0",
         80,
         {{F::Ip, P::AddressIsBroadcast}}},
        {"broadcast of a /25",
         false,
         "192.168.1.127",
         "255.255.255.128",
         "0.0.0.0",
         80,
         {{F::Ip, P::AddressIsBroadcast}}},
        {"gateway elsewhere",
         false,
         "192.168.1.10",
         "255.255.255.0",
         "192.168.2.1",
         80,
         {{F::Gateway, P::GatewayOutsideSubnet}}},
        {"gateway is the camera",
         false,
         "192.168.1.10",
         "255.255.255.0",
         "192.168.1.10",
         80,
         {{F::Gateway, P::GatewayIsAddress}}},
        {"not an address", false, "192.168.1", "255.255.255.0", "0.0.0.0", 80, {{F::Ip, P::NotAnAddress}}},
        {"port zero", false, "192.168.1.10", "255.255.255.0", "0.0.0.0", 0, {{F::Port, P::PortZero}}},
        {"several at once, in field order",
         false,
         "0.0.0.0",
         "255.0.255.0",
         "10.0.0.1",
         0,
         {{F::Ip, P::AddressUnusable}, {F::Mask, P::MaskNotContiguous}, {F::Port, P::PortZero}}},
        {"DHCP on: fixed fields are the camera's", true, "0.0.0.0", "0.255.0.0", "1.2.3.4", 80, {}},
        {"DHCP on: the port still counts",
         true,
         "0.0.0.0",
         "0.0.0.0",
         "0.0.0.0",
         0,
         {{F::Port, P::PortZero}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckNetworkSettings(Record(c), dh::kProtocolDh), c.expected) << c.what;
    }
}

TEST(SettingsCheckTest, MoiCamerasTakeThirteenBytesOfCredentials) {
    Case ok{"", false, "192.168.1.10", "255.255.255.0", "192.168.1.1", 80, {}};
    auto record = Record(ok);
    device::WriteText(record.user, std::string(13, 'u'));
    device::WriteText(record.password, std::string(13, 'p'));
    EXPECT_TRUE(CheckNetworkSettings(record, moi::kProtocolMoi).empty());

    device::WriteText(record.user, std::string(14, 'u'));
    device::WriteText(record.password, std::string(20, 'p'));
    EXPECT_EQ(
        CheckNetworkSettings(record, moi::kProtocolMoi),
        (std::vector<SettingsIssue>{{F::User, P::TooLongForProtocol}, {F::Password, P::TooLongForProtocol}}));
    // A DH camera carries the whole field.
    EXPECT_TRUE(CheckNetworkSettings(record, dh::kProtocolDh).empty());
}

}  // namespace
}  // namespace korvane::core

// IP match when the computer's interface has two addresses: the lab's segment 0 carries
// 192.168.1.100/24 and 10.5.0.12/16 on kv0, so each channel has a socket for each address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "core/Provisioning.h"
#include "device/DeviceRecord.h"
#include "protocols/dh/DhProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/ListSlots.h"

namespace korvane::core {
namespace {

using device::DeviceRecord;
using device::ReadText;
using device::WriteText;

DeviceRecord Camera(const char* ip, const char* mask, const char* p2pId) {
    DeviceRecord record = device::EmptyRecord();
    WriteText(record.ip, ip);
    WriteText(record.mask, mask);
    WriteText(record.p2pId, p2pId);
    return record;
}

struct Case {
    const char* name;
    int slot;  // the socket the foreign camera's reply arrived on
    const char* source;
    const char* ip;
    const char* mask;
    const char* gateway;
};

// The used host numbers come from the same-subnet rows of both addresses (10 and 11) and from the
// address of the socket the camera answered on: 12 for 10.5.0.12, 100 for 192.168.1.100.
TEST(IpMatchOnTwoAddresses, TheCameraGoesIntoTheSubnetOfTheAddressItAnsweredOn) {
    const Case cases[] = {
        {"answered on 10.5.0.12", 1, "10.5.0.12", "10.5.0.13", "255.255.0.0", "10.5.0.1"},
        {"answered on 192.168.1.100", 0, "192.168.1.100", "192.168.1.12", "255.255.255.0", "192.168.1.1"},
    };
    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    DeviceList list(table);
    list.OpenChannels();
    ASSERT_EQ(list.LocalAddresses(), (std::vector<std::string>{"192.168.1.100", "10.5.0.12"}));
    channeltest::Capture capture(dh::kDhPort);
    ASSERT_TRUE(capture.Valid());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.ClearDeviceList();
        list.AddDevice(Camera("192.168.1.10", "255.255.255.0", "NEAR-A"), 0, dh::kProtocolDh);
        list.AddDevice(Camera("10.5.0.11", "255.255.0.0", "NEAR-B"), 1, dh::kProtocolDh);
        list.AddDevice(Camera("172.16.0.5", "255.255.0.0", "FOREIGN"), c.slot, dh::kProtocolDh);
        ASSERT_EQ(list.RowCount(), 3u);
        ASSERT_EQ(list.Row(0)->entry.sameSubnet, 1);
        ASSERT_EQ(list.Row(1)->entry.sameSubnet, 1);
        ASSERT_EQ(list.Row(2)->entry.sameSubnet, 0);

        MatchOptions asTheWindow;  // the gateway .1 also where the subnet does not hold it
        asTheWindow.checkEverySetting = false;
        const MatchOutcome match = IpMatch(list, list.Row(2)->entry, {"admin", ""}, asTheWindow);
        ASSERT_EQ(match.result, MatchResult::Sent);
        const DeviceRecord& sent = match.record;
        EXPECT_EQ(ReadText(sent.ip), c.ip);
        EXPECT_EQ(ReadText(sent.mask), c.mask);
        EXPECT_EQ(ReadText(sent.gateway), c.gateway);

        // One set request, from the address and port of that socket, carrying the new address.
        std::vector<channeltest::Captured> sets;
        for (auto& datagram : capture.Drain()) {
            if (datagram.data.size() == 324) sets.push_back(std::move(datagram));
        }
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].src, c.source);
        EXPECT_EQ(sets[0].srcPort, testsupport::SlotPort(list, "DH", c.slot));
        EXPECT_EQ(sets[0].dst, "255.255.255.255");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sets[0].data.data() + 4)), c.ip);
    }
}

}  // namespace
}  // namespace korvane::core

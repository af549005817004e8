// A device list started before the computer had an address on its segment (segment 0,
// 192.168.1.100/24, taken away at the start): Refresh finds the cameras once the address is there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/DeviceList.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/ListSlots.h"
#include "tests/support/WaitUntil.h"

namespace korvane::core {
namespace {

using namespace std::chrono_literals;

bool WaitForRows(const DeviceList& list, std::size_t count) {
    return testsupport::WaitUntil([&] { return list.RowCount() >= count; }, 15s);
}

TEST(AddressChange, RefreshSearchesOnAnAddressAddedAfterTheStart) {
    ASSERT_EQ(std::system("ip addr flush dev kv0"), 0);
    channeltest::CamSim cameras(0, {"--dh", "1", "--moi", "1"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();

    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    DeviceListOptions options;
    options.captureHelper.clear();
    DeviceList list(table, options);
    EXPECT_FALSE(list.OpenChannels());
    EXPECT_TRUE(list.LocalAddresses().empty());
    list.RefreshDevices();
    EXPECT_TRUE(list.LocalAddresses().empty());

    ASSERT_EQ(std::system("ip addr add 192.168.1.100/24 brd + dev kv0"), 0);
    list.RefreshDevices();
    ASSERT_EQ(list.LocalAddresses(), std::vector<std::string>{"192.168.1.100"});
    ASSERT_TRUE(WaitForRows(list, 2));
    EXPECT_EQ(list.RowCount(), 2u);

    // Same addresses: Refresh keeps the sockets it has.
    const std::uint16_t port = testsupport::SlotPort(list, "DH", 0);
    list.RefreshDevices();
    EXPECT_EQ(testsupport::SlotPort(list, "DH", 0), port);
    ASSERT_TRUE(WaitForRows(list, 2));

    // A second address on the segment gets its own slot with the next Refresh.
    ASSERT_EQ(std::system("ip addr add 192.168.1.101/24 dev kv0"), 0);
    list.RefreshDevices();
    EXPECT_EQ(list.LocalAddresses(), (std::vector<std::string>{"192.168.1.100", "192.168.1.101"}));
    EXPECT_EQ(testsupport::SlotAddresses(list, "MO_I").size(), 2u);
    ASSERT_TRUE(WaitForRows(list, 2));
}

}  // namespace
}  // namespace korvane::core

// The ONVIF search on real sockets in a lab with one segment (the computer at 10.1.255.254/16):
// a few hundred cameras against a stock kernel's receive buffer limit, its fixed ports, and a copy
// that both the socket and the capture helper bring. This binary puts its own setsockopt in front
// of the C library's and caps every SO_RCVBUF request at 212992 bytes, as net.core.rmem_max does on
// a stock system (this machine's limit is global and cannot be lowered for a test).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "device/DeviceRecord.h"
#include "protocols/onvif/OnvifSource.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/StockReceiveLimit.h"
#include "tests/support/WaitUntil.h"

using korvane::testsupport::kStockLimit;

namespace korvane::core {
namespace {

using namespace std::chrono_literals;
using channeltest::CamSim;
using testsupport::WaitUntil;

SlotAccount OnlySlot(const onvif::OnvifSource& source) {
    std::vector<SlotAccount> slots;
    source.AppendAccount(slots);
    return slots.size() == 1 ? slots.front() : SlotAccount{};
}

// 254 cameras answer each of a search's six probes (two types, three rounds) at once, 1524
// ProbeMatches of about 1420 bytes: far more than one socket's buffer holds at this limit. Every search
// lists them all. Each search is a fresh list, whose probes are new, so that no late answer to an
// earlier search can fill a row.
TEST(OnvifBurst, TwoHundredFiftyFourCamerasAtTheStockLimitAreListedWholeInEverySearch) {
    constexpr std::size_t kCameras = 254;
    constexpr int kSearches = 5;
    CamSim cameras(0, {"--onvif", std::to_string(kCameras), "--subnet", "10.1.0.0/16"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    DeviceListOptions options;
    options.protocols.dh = false;
    options.protocols.moi = false;
    for (int search = 0; search < kSearches; ++search) {
        SCOPED_TRACE("search " + std::to_string(search + 1));
        DeviceList list(table, options);
        ASSERT_TRUE(list.OpenChannels());
        const SearchAccount opened = list.Account();
        ASSERT_EQ(opened.slots.size(), 1u);
        if (opened.slots.front().receiveBuffer < 2 * kStockLimit) {
            GTEST_SKIP() << "this machine grants a receive buffer of " << opened.slots.front().receiveBuffer
                         << " bytes, below the stock " << 2 * kStockLimit
                         << "; raise net.core.rmem_max to at least " << kStockLimit;
        }
        list.Search();
        // Bounded by the simulator building 1524 answers and the parse of each on a loaded machine.
        const bool whole = WaitUntil([&] { return list.Rows().size() >= kCameras; }, 60s);
        const SlotAccount slot = list.Account().slots.front();
        EXPECT_TRUE(whole) << list.Rows().size() << " of " << kCameras << " listed; "
                           << slot.counts.fromSocket << " answers received, " << slot.counts.accepted
                           << " accepted";
        std::set<std::string> addresses;
        for (const DeviceRow& row : list.Rows())
            addresses.insert(std::string(device::ReadText(row.entry.record.ip)));
        EXPECT_EQ(addresses.size(), kCameras);
        // The group by its own account: the kernel spread the answers (by sender address and port)
        // over all four sockets, so the burst had four buffers to wait in.
        for (std::size_t member = 0; member < slot.counts.perSocket.size(); ++member) {
            if (member < 4)
                EXPECT_GE(slot.counts.perSocket[member], slot.counts.fromSocket / 16) << "socket " << member;
            else
                EXPECT_EQ(slot.counts.perSocket[member], 0u) << "socket " << member;
        }
        list.Close();
    }
}

// With a fixed base the ONVIF slot binds base+10, after the DH and MO_I ports, and a taken port
// fails the slot instead of moving to one that a firewall rule does not name.
TEST(OnvifPorts, FixedPortsAreBoundAsLaidOutAndNeverSwapped) {
    {
        onvif::OnvifSource source(platform::SystemAddressSource(), nullptr, 20000);
        ASSERT_TRUE(source.Open());
        EXPECT_EQ(OnlySlot(source).localPort, 20010);
    }
    const int blocker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(20010);
    ASSERT_EQ(bind(blocker, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    {
        onvif::OnvifSource source(platform::SystemAddressSource(), nullptr, 20000);
        EXPECT_FALSE(source.Open());
        const SlotAccount slot = OnlySlot(source);
        EXPECT_EQ(slot.localPort, 0);
        ASSERT_TRUE(slot.failure.has_value());
        EXPECT_EQ(slot.failure->call, "bind");
        EXPECT_EQ(slot.failure->error, EADDRINUSE);
    }
    close(blocker);
}

// A datagram that reaches the slot through its socket and through the capture helper is parsed
// and counted once; a second, different one from the helper alone still counts.
TEST(OnvifAccount, ACopyThatTheSocketAndTheHelperBothBringCountsOnce) {
    onvif::OnvifSource source(platform::SystemAddressSource(), nullptr);
    ASSERT_TRUE(source.Open());
    const std::uint16_t port = OnlySlot(source).localPort;
    ASSERT_NE(port, 0);
    const std::vector<std::uint8_t> copy{'<', 'n', 'o', 't', '/', '>'};
    channeltest::SendDatagram("10.1.255.254", port, copy);
    ASSERT_TRUE(WaitUntil([&] { return OnlySlot(source).counts.fromSocket == 1; }));
    const std::uint32_t from = platform::ParseDottedQuad("10.1.255.254").value();
    EXPECT_TRUE(source.DeliverCaptured(port, from, copy.data(), copy.size()));
    const std::vector<std::uint8_t> other{'<', 'o', 't', 'h', 'e', 'r', '/', '>'};
    EXPECT_TRUE(source.DeliverCaptured(port, from, other.data(), other.size()));
    // Datagrams are parsed in the order they came: once `other` is refused, the copy has been seen.
    ASSERT_TRUE(WaitUntil([&] { return OnlySlot(source).counts.refused >= 2; }));
    const transport::SlotCounts counts = OnlySlot(source).counts;
    EXPECT_EQ(counts.fromSocket, 1u);
    EXPECT_EQ(counts.fromHelper, 2u);
    EXPECT_EQ(counts.refused, 2u);
    EXPECT_EQ(counts.accepted, 0u);
}

}  // namespace
}  // namespace korvane::core

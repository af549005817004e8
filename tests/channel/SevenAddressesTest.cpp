// Runs in a lab with 127.0.0.2/8 on loopback, three addresses on segment 0 (192.168.1.100-102/24)
// and three on segment 1 (10.1.2.3-5/16): seven usable addresses besides 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "protocols/dh/DhProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/WaitUntil.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using namespace channeltest;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kSlots = {"127.0.0.2", "192.168.1.100", "192.168.1.101", "192.168.1.102",
                                         "10.1.2.3"};

TEST(LocalAddresses, TheSystemTableListsEveryIpv4AddressInKernelOrderWithItsMask) {
    const auto rows = platform::SystemAddressSource()->Fetch();
    ASSERT_TRUE(rows.has_value());
    std::vector<std::string> seen;
    for (const auto& row : *rows) {
        seen.push_back(row.interfaceName + " " + platform::FormatDottedQuad(row.address) + "/" +
                       platform::FormatDottedQuad(row.mask));
        EXPECT_NE(row.interfaceIndex, 0u) << row.interfaceName;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "lo 127.0.0.1/255.0.0.0", "lo 127.0.0.2/255.0.0.0", "kv0 192.168.1.100/255.255.255.0",
                        "kv0 192.168.1.101/255.255.255.0", "kv0 192.168.1.102/255.255.255.0",
                        "kv1 10.1.2.3/255.255.0.0", "kv1 10.1.2.4/255.255.0.0", "kv1 10.1.2.5/255.255.0.0"}));
}

TEST(SevenAddresses, FiveSocketsTenDatagramsPerSearchEachFromItsOwnAddress) {
    Capture capture(dh::kDhPort);
    ASSERT_TRUE(capture.Valid());
    ReplyCollector replies;
    SearchChannel dh;
    dh.SetReplyCallback(&ReplyCollector::Callback, &replies);
    ASSERT_TRUE(dh.Open(ChannelProtocol::Dh));
    EXPECT_EQ(dh.LocalAddressList(), kSlots);
    for (int slot = 0; slot < kMaxSlots; ++slot) EXPECT_NE(dh.LocalPort(slot), 0) << slot;

    // 2 x (5 x 50 + 50) ms of pauses at least. The upper bound, ten times the pauses, leaves room
    // for twelve late wake-ups on a loaded 2-core machine under sanitizers and still catches a
    // pause per slot of a second.
    constexpr auto kPauses = 600ms;
    const auto start = Clock::now();
    dh::SendDhSearch(dh);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, kPauses);
    EXPECT_LT(took, 10 * kPauses);

    // Every broadcast the computer sends also reaches its own listeners, whatever interface it left by.
    std::map<std::string, int> bySource;
    for (const auto& datagram : capture.Drain()) {
        bySource[datagram.src + ":" + std::to_string(datagram.srcPort)]++;
        EXPECT_EQ(Hex(datagram.data.data(), datagram.data.size()), "44480101");
    }
    std::map<std::string, int> expected;
    for (int slot = 0; slot < kMaxSlots; ++slot)
        expected[kSlots[slot] + ":" + std::to_string(dh.LocalPort(slot))] = 2;
    EXPECT_EQ(bySource, expected);
}

// Receivers start when the channel opens, so a test sets the collector's onReply before OpenChannel.
class Slots : public ::testing::Test {
protected:
    void OpenChannel() {
        dh.SetReplyCallback(&ReplyCollector::Callback, &replies);
        ASSERT_TRUE(dh.Open(ChannelProtocol::Dh));
    }
    // A search reply to each slot's port; slot k's reply carries the address 10.0.0.k.
    void AnswerEverySlot() {
        for (int slot = 0; slot < kMaxSlots; ++slot) {
            SendDatagram(kSlots[slot], dh.LocalPort(slot), DhReplyWithIp("10.0.0." + std::to_string(slot)));
        }
    }
    ReplyCollector replies;
    SearchChannel dh;
};

TEST_F(Slots, EachReplyComesWithTheSlotItArrivedOn) {
    OpenChannel();
    AnswerEverySlot();
    ASSERT_TRUE(replies.WaitForCount(5));
    for (const auto& reply : replies.Snapshot())
        EXPECT_EQ(reply.ip, "10.0.0." + std::to_string(reply.socketIndex));
}

TEST_F(Slots, AnEmptyDatagramIsPassedOverAndTheReceiverGoesOn) {
    OpenChannel();
    // A port scanner's empty datagram reaches slot 2 before the replies; the reply that follows it
    // on the same socket must still arrive.
    SendDatagram(kSlots[2], dh.LocalPort(2), {});
    AnswerEverySlot();
    ASSERT_TRUE(replies.WaitForCount(5));
    std::vector<int> slots;
    for (const auto& reply : replies.Snapshot()) slots.push_back(reply.socketIndex);
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(Slots, CloseWhileEveryReceiverWaitsReturnsPromptlyAndNoCallbackFollows) {
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
    replies.onReply = [&](const Reply&) {
        if (closed.load()) ++late;
    };
    const std::size_t threadsBeforeOpen = ThreadCount();
    OpenChannel();
    AnswerEverySlot();
    ASSERT_TRUE(replies.WaitForCount(5));
    const std::vector<std::uint16_t> ports = [&] {
        std::vector<std::uint16_t> p;
        for (int slot = 0; slot < kMaxSlots; ++slot) p.push_back(dh.LocalPort(slot));
        return p;
    }();

    // "Promptly": the receivers wait in poll and are woken, not timed out; the bound only catches
    // a Close that waits for something to time out.
    const auto start = Clock::now();
    EXPECT_TRUE(dh.Close());
    closed = true;
    EXPECT_LT(Clock::now() - start, 5s);
    // Every receiver thread has been joined, so nothing can call back any more; a joined thread may
    // linger in /proc until the kernel has reaped it.
    EXPECT_TRUE(WaitForThreadCount(threadsBeforeOpen))
        << ThreadCount() << " threads, not " << threadsBeforeOpen;
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        EXPECT_EQ(dh.LocalPort(slot), 0);
        SendDatagram(kSlots[slot], ports[slot], DhReplyWithIp("10.0.0.99"));
    }
    EXPECT_EQ(late.load(), 0);
    EXPECT_EQ(replies.Count(), 5u);
}

TEST_F(Slots, CloseWaitsForACallbackInProgress) {
    // The callback holds until the test lets it go; a Close that did not wait for it would return
    // while it still holds.
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    replies.onReply = [&](const Reply&) {
        inside = true;
        testsupport::WaitUntil([&] { return release.load(); }, 60s, 1ms);
        finished = true;
    };
    OpenChannel();
    SendDatagram(kSlots[3], dh.LocalPort(3), DhReplyWithIp("10.0.0.3"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return inside.load(); }, 5s, 1ms));
    std::atomic<bool> closed{false};
    std::atomic<bool> finishedAtClose{false};
    std::thread closer([&] {
        EXPECT_TRUE(dh.Close());
        finishedAtClose = finished.load();
        closed = true;
    });
    // A Close that does not wait returns within this; one that waits is still waiting after it.
    testsupport::WaitUntil([&] { return closed.load(); }, 1s, 1ms);
    release = true;
    closer.join();
    EXPECT_TRUE(finishedAtClose) << "Close returned while a callback was still running";
}

}  // namespace
}  // namespace korvane::transport

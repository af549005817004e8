// Runs in a lab with one segment: the computer at 10.1.255.254/16. Cameras that answer a search all
// at once (korvane-camsim --burst, each from its own address), against a stock kernel's receive
// buffer limit: this binary puts its own setsockopt in front of the C library's and caps every
// SO_RCVBUF request at 212992 bytes, as net.core.rmem_max does on a stock system (this machine's
// limit is global and cannot be lowered for a test).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <map>
#include <string>
#include <vector>

#include "protocols/dh/DhProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/StockReceiveLimit.h"
#include "transport/DuplicateFilter.h"
#include "transport/SearchChannel.h"

using korvane::testsupport::kStockLimit;

namespace korvane::transport {
namespace {

using namespace channeltest;

struct Opened {
    Opened() {
        channel.SetReplyCallback(&ReplyCollector::Callback, &replies);
        opened = channel.Open(ChannelProtocol::Dh);
    }
    ReplyCollector replies;
    SearchChannel channel;
    bool opened = false;
};

// The group proves itself by its own account, not by the reader keeping up: each of its four
// sockets read a share of the `replies` (the kernel spreads them by sender, and the simulated
// senders' addresses are fixed, so are the shares), each share fits one socket's buffer at the stock
// limit even with no reader running, and no broadcast reached two sockets of the group.
void ExpectTheGroupShared(const SlotCounts& counts, std::uint64_t replies) {
    constexpr std::size_t kGroup = 4;
    constexpr std::uint64_t kHeldBySocket = 332;
    std::uint64_t read = 0;
    for (std::size_t member = 0; member < counts.perSocket.size(); ++member) {
        const std::uint64_t share = counts.perSocket[member];
        read += share;
        if (member < kGroup) {
            EXPECT_GE(share, replies / (2 * kGroup)) << "socket " << member << " of the group";
            // Two search datagrams, so two bursts: each share holds one reply of each camera.
            EXPECT_LE(share, 2 * kHeldBySocket) << "socket " << member << " of the group";
        } else {
            EXPECT_EQ(share, 0u) << "socket " << member << " beyond the group";
        }
    }
    EXPECT_EQ(counts.groupCopies, 0u);
    EXPECT_EQ(read, counts.fromSocket + counts.groupCopies);
}

// One socket holds 332 replies of 324 bytes at this limit (the kernel charges 1280 bytes for each
// on veth): a burst of 1000 overruns any one socket whose reader is not running while it arrives.
// The slot's group spreads unicast and broadcast replies alike by sender; each reply is handed on
// once (a camera answers each of the two search datagrams).
TEST(Bursts, AThousandRepliesAtTheStockLimitAreListedWholeAndEachOnce) {
    constexpr std::size_t kCameras = 1000;
    for (const char* reply : {"unicast", "broadcast"}) {
        SCOPED_TRACE(reply);
        CamSim cameras(
            0, {"--dh", std::to_string(kCameras), "--burst", "--reply", reply, "--subnet", "10.1.0.0/16"});
        ASSERT_TRUE(cameras.Started()) << cameras.Failure();
        Opened dh;
        ASSERT_TRUE(dh.opened);
        const int granted = dh.channel.ReceiveBufferSize(0);
        if (granted < 2 * kStockLimit) {
            GTEST_SKIP() << "this machine grants a receive buffer of " << granted
                         << " bytes, below the stock " << 2 * kStockLimit
                         << "; raise net.core.rmem_max to at least " << kStockLimit;
        }
        ASSERT_TRUE(dh::SendDhSearch(dh.channel));
        // Both search datagrams have gone out when SendDhSearch returns.
        EXPECT_TRUE(dh.replies.WaitForCount(2 * kCameras)) << dh.replies.Count() << " of " << 2 * kCameras;
        std::map<std::string, int> perCamera;
        for (const auto& one : dh.replies.Snapshot()) ++perCamera[one.ip];
        EXPECT_EQ(perCamera.size(), kCameras);
        int notTwice = 0;
        for (const auto& [ip, count] : perCamera) notTwice += count == 2 ? 0 : 1;
        EXPECT_EQ(notTwice, 0);
        const SlotCounts counts = dh.channel.Counts(0);
        EXPECT_EQ(counts.fromSocket, 2 * kCameras);
        EXPECT_EQ(counts.accepted, 2 * kCameras);
        ExpectTheGroupShared(counts, 2 * kCameras);
    }
}

// Where a broadcast reaches several sockets of the group (before each has its share, or a kernel
// without the filters), each copy is handed on once; a camera that answers twice is heard twice.
TEST(Bursts, CopiesOnEverySocketOfTheGroupPassOnce) {
    const ReplyPath S = ReplyPath::Socket, H = ReplyPath::Helper;
    struct Arrival {
        ReplyPath path;
        int socket;
    };
    const struct {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<bool> admitted;
        std::vector<bool> groupCopy;
    } cases[] = {
        {"a broadcast on four sockets",
         {{S, 0}, {S, 1}, {S, 2}, {S, 3}},
         {true, false, false, false},
         {false, true, true, true}},
        {"a broadcast on four sockets and the helper",
         {{S, 2}, {H, 0}, {S, 0}, {S, 3}, {S, 1}},
         {true, false, false, false, false},
         {false, false, true, true, true}},
        {"two broadcasts, copies interleaved",
         {{S, 0}, {S, 1}, {S, 1}, {S, 0}, {S, 2}, {S, 2}},
         {true, false, true, false, false, false},
         {false, true, false, true, true, true}},
        {"a unicast reply twice on one socket", {{S, 3}, {S, 3}}, {true, true}, {false, false}},
    };
    const std::vector<std::uint8_t> reply(324, 0x44);
    for (const auto& c : cases) {
        DuplicateFilter filter;
        const auto now = DuplicateFilter::Clock::now();
        std::vector<bool> admitted, groupCopy;
        for (const Arrival& arrival : c.arrivals) {
            bool copy = false;
            admitted.push_back(
                filter.Admit(arrival.path, arrival.socket, reply.data(), reply.size(), now, &copy));
            groupCopy.push_back(copy);
        }
        EXPECT_EQ(admitted, c.admitted) << c.name;
        EXPECT_EQ(groupCopy, c.groupCopy) << c.name;
    }
}

}  // namespace
}  // namespace korvane::transport

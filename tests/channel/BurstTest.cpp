// Runs in a lab with one segment: the computer at 10.1.255.254/16. Cameras that answer a search all
// at once (korvane-camsim --burst, each from its own address), against a stock kernel's receive
// buffer limit: this binary puts its own setsockopt in front of the C library's and caps every
// SO_RCVBUF request at 212992 bytes, as net.core.rmem_max does on a stock system (this machine's
// limit is global and cannot be lowered for a test).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <map>
#include <set>
#include <string>

#include "discovery/DhProtocol.h"
#include "discovery/SearchChannel.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/WaitUntil.h"

namespace {
constexpr int kStockLimit = 212992;
}

extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    using Real = int (*)(int, int, int, const void*, socklen_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
    if (level == SOL_SOCKET && name == SO_RCVBUF && value && length == sizeof(int) &&
        *static_cast<const int*>(value) > kStockLimit) {
        return real(fd, level, name, &kStockLimit, length);
    }
    return real(fd, level, name, value, length);
}

namespace korvane::discovery {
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

// One socket holds 332 replies of 324 bytes at this limit (the kernel charges 1280 bytes for each
// on veth): a burst of 1000 overruns any one socket whose reader is not running while it arrives.
TEST(Bursts, AThousandUnicastRepliesAtTheStockLimitAreListedWhole) {
    constexpr std::size_t kCameras = 1000;
    CamSim cameras(0, {"--dh", std::to_string(kCameras), "--burst", "--subnet", "10.1.0.0/16"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Opened dh;
    ASSERT_TRUE(dh.opened);
    const int granted = dh.channel.ReceiveBufferSize(0);
    if (granted < 2 * kStockLimit) {
        GTEST_SKIP() << "this machine grants a receive buffer of " << granted << " bytes, below the stock "
                     << 2 * kStockLimit << "; raise net.core.rmem_max to at least " << kStockLimit;
    }
    ASSERT_TRUE(SendDhSearch(dh.channel));
    std::set<std::string> listed;
    // Both search datagrams have gone out when SendDhSearch returns; every camera answers each.
    const bool whole = testsupport::WaitUntil(
        [&] {
            listed.clear();
            for (const auto& reply : dh.replies.Snapshot()) listed.insert(reply.ip);
            return listed.size() == kCameras && dh.replies.Count() == 2 * kCameras;
        },
        std::chrono::seconds(20));
    const SlotCounts counts = dh.channel.Counts(0);
    EXPECT_EQ(listed.size(), kCameras);
    EXPECT_TRUE(whole) << dh.replies.Count() << " of " << 2 * kCameras << " replies";
    EXPECT_EQ(counts.fromSocket, 2 * kCameras);
    EXPECT_EQ(counts.groupCopies, 0u);
}

// A broadcast reaches every socket of the slot's group: each reply is handed on once, and a camera
// that answers both search datagrams is heard twice.
TEST(Bursts, ABroadcastReplyReachingEverySocketOfTheGroupIsHandedOnOnce) {
    constexpr std::size_t kCameras = 50;
    CamSim cameras(
        0, {"--dh", std::to_string(kCameras), "--burst", "--reply", "broadcast", "--subnet", "10.1.0.0/16"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Opened dh;
    ASSERT_TRUE(dh.opened);
    ASSERT_TRUE(SendDhSearch(dh.channel));
    // Every copy looked at: one per socket of the group for each of the 2 x 50 replies.
    const std::uint64_t replies = 2 * kCameras;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        const SlotCounts c = dh.channel.Counts(0);
        return c.fromSocket + c.groupCopies >= replies * kSocketsPerSlot;
    }));
    const SlotCounts counts = dh.channel.Counts(0);
    EXPECT_EQ(counts.fromSocket, replies);
    EXPECT_EQ(counts.groupCopies, replies * (kSocketsPerSlot - 1));
    EXPECT_EQ(counts.accepted, replies);
    EXPECT_EQ(dh.replies.Count(), replies);
    std::map<std::string, int> perCamera;
    for (const auto& reply : dh.replies.Snapshot()) ++perCamera[reply.ip];
    EXPECT_EQ(perCamera.size(), kCameras);
    for (const auto& [ip, count] : perCamera) EXPECT_EQ(count, 2) << ip;
}

}  // namespace
}  // namespace korvane::discovery

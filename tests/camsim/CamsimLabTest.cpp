// korvane-camsim as a program, in a lab with one segment (192.168.1.100/24).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/ChildProcess.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using namespace channeltest;

struct Channel {
    explicit Channel(transport::DatagramProtocol protocol) {
        channel.SetReplyCallback(&ReplyCollector::Callback, &replies);
        opened = channel.Open(protocol);
    }
    ReplyCollector replies;
    SearchChannel channel;
    bool opened = false;
};

// A camera answers each of the two datagrams of a search, so its address comes up twice in the
// replies; the set folds these together. 100 replies from 50 cameras give 50 addresses.
std::set<std::string> AddressesOf(const std::vector<Reply>& replies) {
    std::set<std::string> out;
    for (const auto& reply : replies) out.insert(reply.ip);
    return out;
}

TEST(Camsim, HelpDescribesTheOptionsAndTheLog) {
    const std::string output = channeltest::LabDir() + "/camsim-help.out";
    testsupport::ChildProcess help(testsupport::ChildKind::LabTool,
                                   {testsupport::SimulatorProgram(), "--help"}, {"", output, output});
    EXPECT_EQ(help.Wait(), 0) << help.Failure();
    std::string text;
    std::getline(std::ifstream(output), text, '\0');
    for (const char* expected : {"--cameras",
                                 "--count",
                                 "--dh",
                                 "--moi",
                                 "--subnet",
                                 "--reply",
                                 "--delay",
                                 "--jitter",
                                 "--log",
                                 "--ready-file",
                                 "--malformed",
                                 "--seed",
                                 "--burst",
                                 "SIGHUP",
                                 "--onvif",
                                 "--onvif-hostile",
                                 "--onvif-if",
                                 "clockOffsetSeconds",
                                 "rebootNeeded",
                                 "t=<ms> onvif=<operation> camera=<endpoint> src=<ip>:<port> dst=<ip>:<port>",
                                 "t=<ms since epoch> if=<arrival interface> src=<ip>:<port> dst=<ip> len=<n> "
                                 "hex=<lowercase hex>"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
}

TEST(Camsim, CamerasComeFromTheFileAndSighupReadsItAgain) {
    const std::string file = LabDir() + "/cameras.json";
    WriteFile(file,
              R"([{"protocol": "DH", "ip": "192.168.1.21"}, {"protocol": "MO_I", "ip": "192.168.1.22"}])");
    CamSim cameras(0, {"--cameras", file});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Channel dh(dh::kDhChannel);
    Channel moi(moi::kMoiChannel);
    ASSERT_TRUE(dh.opened && moi.opened);
    dh::SendDhSearch(dh.channel);
    moi::SendMoiSearch(moi.channel);
    ASSERT_TRUE(dh.replies.WaitForCount(2));
    ASSERT_TRUE(moi.replies.WaitForCount(2));
    EXPECT_EQ(AddressesOf(dh.replies.Snapshot()), std::set<std::string>{"192.168.1.21"});
    EXPECT_EQ(AddressesOf(moi.replies.Snapshot()), std::set<std::string>{"192.168.1.22"});

    WriteFile(file,
              R"([{"protocol": "DH", "ip": "192.168.1.31"}, {"protocol": "DH", "ip": "192.168.1.32"}])");
    // The simulator takes a pending signal before the datagrams of the same wake-up, and the
    // signal is pending once kill() returns: the first search after it meets the new cameras.
    cameras.Hangup();
    ReplyCollector after;
    SearchChannel dhAfter;
    dhAfter.SetReplyCallback(&ReplyCollector::Callback, &after);
    ASSERT_TRUE(dhAfter.Open(dh::kDhChannel));
    dh::SendDhSearch(dhAfter);
    ASSERT_TRUE(after.WaitForCount(4));
    EXPECT_EQ(AddressesOf(after.Snapshot()), (std::set<std::string>{"192.168.1.31", "192.168.1.32"}));
}

TEST(Camsim, RepliesWaitForTheDelayPlusTheJitter) {
    CamSim cameras(0, {"--dh", "3", "--moi", "0", "--delay", "300", "--jitter", "200", "--seed", "7"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Channel dh(dh::kDhChannel);
    ASSERT_TRUE(dh.opened);
    const auto start = std::chrono::steady_clock::now();
    dh::SendDhSearch(dh.channel);
    ASSERT_TRUE(dh.replies.WaitForCount(6));
    const auto log = cameras.Log();
    ASSERT_GE(log.size(), 1u);
    for (const auto& reply : dh.replies.Snapshot()) {
        // The first search datagram leaves at once and the second 100 ms later; no reply can
        // come before the delay. The upper bound, ten times the latest a reply is due (the second
        // datagram, the delay and the jitter), leaves room for a loaded 2-core machine under
        // sanitizers and still catches a simulator that holds replies for seconds.
        const auto after = reply.at - start;
        EXPECT_GE(after, 300ms);
        EXPECT_LT(after, 10 * (100ms + 300ms + 200ms));
    }
}

// Every reply of a burst, sent at once, arrives at a receiver whose buffer holds them all.
TEST(Camsim, ABurstArrivesWhole) {
    // 192.168.1.1..90: clear of the computer's .100 and the segment's own .250.
    CamSim cameras(0, {"--dh", "50", "--moi", "40", "--burst"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Channel dh(dh::kDhChannel);
    Channel moi(moi::kMoiChannel);
    ASSERT_TRUE(dh.opened && moi.opened);
    dh::SendDhSearch(dh.channel);
    moi::SendMoiSearch(moi.channel);
    ASSERT_TRUE(dh.replies.WaitForCount(2 * 50)) << dh.replies.Count();
    ASSERT_TRUE(moi.replies.WaitForCount(2 * 40)) << moi.replies.Count();
    EXPECT_EQ(AddressesOf(dh.replies.Snapshot()).size(), 50u);
    EXPECT_EQ(AddressesOf(moi.replies.Snapshot()).size(), 40u);
    EXPECT_EQ(AddressesOf(dh.replies.Snapshot()).count("192.168.1.1"), 1u);
    EXPECT_EQ(AddressesOf(moi.replies.Snapshot()).count("192.168.1.90"), 1u);
}

}  // namespace
}  // namespace korvane::transport

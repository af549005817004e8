// Runs in a lab with one segment: the computer at 192.168.1.100/24 on kv0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "platform/SystemError.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/WaitUntil.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using namespace channeltest;
using Clock = std::chrono::steady_clock;

// Random bytes from a generator of its own: two channels given the same number draw alike.
platform::RandomSource Replayed(std::uint32_t seed) {
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator](std::span<std::uint8_t> out) {
        for (std::uint8_t& b : out) b = static_cast<std::uint8_t>((*generator)());
    };
}

struct Opened {
    explicit Opened(
        transport::DatagramProtocol protocol,
        std::shared_ptr<const platform::LocalAddressSource> source = platform::SystemAddressSource(),
        platform::RandomSource random = platform::SystemRandom, std::uint16_t portBase = 0)
        : channel(std::move(source), std::move(random)) {
        channel.SetReplyCallback(&ReplyCollector::Callback, &replies);
        channel.SetFixedPortBase(portBase);
        opened = channel.Open(protocol);
    }
    ReplyCollector replies;
    SearchChannel channel;
    bool opened = false;
};

TEST(AddressText, FormatsAndParsesDottedQuads) {
    EXPECT_EQ(platform::FormatDottedQuad(0xC0A80164), "192.168.1.100");
    EXPECT_EQ(platform::FormatDottedQuad(0xFFFFFFFF), "255.255.255.255");
    EXPECT_EQ(platform::FormatDottedQuad(0), "0.0.0.0");

    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"192.168.1.100", 0xC0A80164},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2.3", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {"1.2.3.0004", std::nullopt},
        // A leading zero reads as octal elsewhere ("010" is 8 to inet_addr and to browsers).
        {"010.1.2.3", std::nullopt},
        {"1.2.3.00", std::nullopt},
        {"0.10.100.0", 0x000A6400},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ParseDottedQuad(c.text), c.value) << c.text;

    EXPECT_EQ(platform::InetAddr("10.1.2.3"), 0x0A010203u);
    EXPECT_EQ(platform::InetAddr("not an address"), 0xFFFFFFFFu);
    EXPECT_EQ(platform::InetAddr("255.255.255.255"), 0xFFFFFFFFu);
}

TEST(SearchChannelOpen, WithoutUsableAddressNothingOpensOrSends) {
    const platform::AddressRow loopback{0x7F000001, 0xFF000000, 1, "lo"};
    for (const auto& rows : {std::optional<std::vector<platform::AddressRow>>{{loopback}},
                             std::optional<std::vector<platform::AddressRow>>{}}) {
        Opened dh(dh::kDhChannel, std::make_shared<platform::FixedAddressSource>(rows));
        EXPECT_FALSE(dh.opened);
        EXPECT_TRUE(dh.channel.LocalAddressList().empty());
        EXPECT_EQ(dh.channel.LocalPort(0), 0);
        EXPECT_FALSE(dh::SendDhSearch(dh.channel));
        EXPECT_FALSE(dh.channel.InterfaceOfSocket(0).has_value());
        EXPECT_FALSE(dh.channel.Close());
    }
}

TEST(SearchChannelOpen, SlotsFollowTheTableSkippingOnlyTheExactLoopbackAddress) {
    const std::vector<platform::AddressRow> rows = {
        {0x7F000001, 0xFF000000, 1, "lo"},   {0x00000000, 0x00000000, 7, "dummy0"},
        {0x7F000002, 0xFF000000, 1, "lo"},   {0x0A000005, 0xFF000000, 3, "eth1"},
        {0x0A000006, 0xFFFF0000, 3, "eth1"}, {0x0A000007, 0xFFFFFF00, 4, "eth2"},
        {0x0A000008, 0xFFFFFFFC, 4, "eth2"},
    };
    Opened dh(dh::kDhChannel, std::make_shared<platform::FixedAddressSource>(rows));
    EXPECT_TRUE(dh.opened);
    EXPECT_EQ(dh.channel.LocalAddressList(),
              (std::vector<std::string>{"0.0.0.0", "127.0.0.2", "10.0.0.5", "10.0.0.6", "10.0.0.7"}));
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        EXPECT_NE(dh.channel.LocalPort(slot), 0) << slot;
        const auto row = dh.channel.InterfaceOfSocket(slot);
        ASSERT_TRUE(row.has_value()) << slot;
        EXPECT_EQ(row->address, rows[static_cast<std::size_t>(slot) + 1].address) << slot;
        EXPECT_EQ(row->mask, rows[static_cast<std::size_t>(slot) + 1].mask) << slot;
    }
    EXPECT_FALSE(dh.channel.InterfaceOfSocket(5).has_value());
    EXPECT_FALSE(dh.channel.InterfaceOfSocket(-1).has_value());
    EXPECT_TRUE(dh.channel.Close());
}

TEST(SearchChannelOpen, OneAddressGivesOneSocketWithALargeReceiveBuffer) {
    Opened dh(dh::kDhChannel);
    ASSERT_TRUE(dh.opened);
    EXPECT_EQ(dh.channel.LocalAddressList(), std::vector<std::string>{"192.168.1.100"});
    EXPECT_GE(dh.channel.LocalPort(0), 1000);
    EXPECT_LE(dh.channel.LocalPort(0), 32767);
    EXPECT_EQ(dh.channel.LocalPort(1), 0);
    const auto row = dh.channel.InterfaceOfSocket(0);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->address, 0xC0A80164u);
    EXPECT_EQ(row->mask, 0xFFFFFF00u);

    long rmemMax = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> rmemMax;
    EXPECT_EQ(dh.channel.ReceiveBufferSize(0), GrantedReceiveBuffer(kReceiveBufferRequest))
        << "net.core.rmem_max is " << rmemMax;
    std::string uidMap;
    std::getline(std::ifstream("/proc/self/uid_map"), uidMap);
    std::printf("uid map \"%s\": asked for %d bytes of receive buffer, granted %d (net.core.rmem_max %ld)\n",
                uidMap.c_str(), kReceiveBufferRequest, dh.channel.ReceiveBufferSize(0), rmemMax);
}

// The rule, not a particular generator: ports in 1000..32767, and a port that is taken (by the other
// channel, drawing alike, or by anyone else) is passed over for another.
// What happens when every draw is taken is in FailuresTest.
TEST(SearchChannelOpen, PortsLieIn1000To32767AndATakenPortIsPassedOver) {
    const auto inRange = [](std::uint16_t port) { return port >= 1000 && port <= 32767; };
    constexpr std::uint32_t kSeed = 4711;
    std::uint16_t first = 0;
    {
        Opened dh(dh::kDhChannel, platform::SystemAddressSource(), Replayed(kSeed));
        Opened moi(moi::kMoiChannel, platform::SystemAddressSource(), Replayed(kSeed));
        ASSERT_TRUE(dh.opened && moi.opened);
        first = dh.channel.LocalPort(0);
        EXPECT_PRED1(inRange, first);
        EXPECT_PRED1(inRange, moi.channel.LocalPort(0));
        EXPECT_NE(moi.channel.LocalPort(0), first)
            << "same draws, same address: the MO_I channel drew another";
    }

    // With the first channel's port held by another socket, the same draws still open elsewhere.
    {
        const HeldPort blocker(first);
        ASSERT_TRUE(blocker.Held());
        Opened again(dh::kDhChannel, platform::SystemAddressSource(), Replayed(kSeed));
        ASSERT_TRUE(again.opened);
        EXPECT_NE(again.channel.LocalPort(0), first);
        EXPECT_PRED1(inRange, again.channel.LocalPort(0));
    }

    // The kernel's draws, other ports, all in range.
    std::set<std::uint16_t> seen;
    for (int i = 0; i < 20; ++i) {
        Opened any(moi::kMoiChannel);
        ASSERT_TRUE(any.opened);
        EXPECT_PRED1(inRange, any.channel.LocalPort(0));
        seen.insert(any.channel.LocalPort(0));
    }
    EXPECT_GT(seen.size(), 1u) << "the draws decide the port";
}

// With a fixed base the slots bind exactly their ports, and a taken one fails the slot instead of
// moving to a port that a firewall rule does not name.
TEST(SearchChannelOpen, FixedPortsAreBoundAsLaidOutAndNeverSwapped) {
    {
        Opened dh(dh::kDhChannel, platform::SystemAddressSource(), platform::SystemRandom, 20000);
        Opened moi(moi::kMoiChannel, platform::SystemAddressSource(), platform::SystemRandom, 20000);
        ASSERT_TRUE(dh.opened && moi.opened);
        EXPECT_EQ(dh.channel.LocalPort(0), 20000);
        EXPECT_EQ(moi.channel.LocalPort(0), 20005);
    }
    {
        const HeldPort blocker(20000);
        ASSERT_TRUE(blocker.Held());
        Opened dh(dh::kDhChannel, platform::SystemAddressSource(), platform::SystemRandom, 20000);
        EXPECT_FALSE(dh.opened);
        EXPECT_EQ(dh.channel.LocalPort(0), 0);
        ASSERT_TRUE(dh.channel.Failure(0).has_value());
        EXPECT_EQ(dh.channel.Failure(0)->call, "bind");
        EXPECT_EQ(platform::KindOf(dh.channel.Failure(0)->error), platform::ErrorKind::AddressInUse);
    }
}

TEST(SearchOnTheWire, DhSearchIsTwoFourByteBroadcasts100msApart) {
    CamSim cameras(0, {"--dh", "1", "--moi", "0"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Capture capture(dh::kDhPort);
    ASSERT_TRUE(capture.Valid());
    Opened dh(dh::kDhChannel);
    ASSERT_TRUE(dh.opened);
    const unsigned port = dh.channel.LocalPort(0);

    // 2 x (50 ms after the slot + 50 ms after the pass). The pauses make 200 ms the least it can
    // take; the upper bound, 25 times that, leaves room for four late wake-ups on a loaded 2-core
    // machine under sanitizers and still catches pauses of seconds.
    constexpr auto kPauses = 200ms;
    const auto start = Clock::now();
    EXPECT_TRUE(dh::SendDhSearch(dh.channel));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, kPauses);
    EXPECT_LT(took, 25 * kPauses);

    const auto log = cameras.WaitForLog([](const auto& lines) { return lines.size() >= 2; });
    ASSERT_EQ(log.size(), 2u);
    for (const auto& line : log) {
        EXPECT_EQ(line.iface, "cv0");
        EXPECT_EQ(line.src, "192.168.1.100");
        EXPECT_EQ(line.srcPort, port);
        EXPECT_EQ(line.dst, "255.255.255.255");
        EXPECT_EQ(line.len, 4u);
        EXPECT_EQ(line.hex, "44480101");
    }

    const auto sent = capture.Drain();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& datagram : sent) {
        EXPECT_EQ(datagram.src, "192.168.1.100");
        EXPECT_EQ(datagram.dst, "255.255.255.255");
        EXPECT_EQ(Hex(datagram.data.data(), datagram.data.size()), "44480101");
    }
    // The kernel's stamps of the two sends: the pauses between them (50 ms after the slot, 50 ms
    // after the pass) are the least gap; a loaded machine only makes it longer, and the whole
    // search's bound above holds it.
    const double gap = sent[1].kernelMs - sent[0].kernelMs;
    EXPECT_GE(gap, 95.0);
    const std::chrono::duration<double, std::milli> bound = 25 * kPauses;
    EXPECT_LT(gap, bound.count());

    // The camera answers each of the two datagrams.
    ASSERT_TRUE(dh.replies.WaitForCount(2));
    for (const auto& reply : dh.replies.Snapshot()) {
        EXPECT_EQ(reply.command, 0x0801);
        EXPECT_EQ(reply.length, 320);
        EXPECT_EQ(reply.socketIndex, 0);
        EXPECT_EQ(reply.ip, "192.168.1.1");
    }
}

TEST(SearchOnTheWire, MoiSearchIsTwo27ByteBroadcastsToPort10000) {
    CamSim cameras(0, {"--dh", "0", "--moi", "1"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Capture capture(moi::kMoiPort);
    ASSERT_TRUE(capture.Valid());
    Opened moi(moi::kMoiChannel);
    ASSERT_TRUE(moi.opened);

    EXPECT_TRUE(moi::SendMoiSearch(moi.channel));
    const auto log = cameras.WaitForLog([](const auto& lines) { return lines.size() >= 2; });
    ASSERT_EQ(log.size(), 2u);
    // clang-format off
    const std::string request = "4d4f5f49" "0000" "000000000000000000" "04000000" "00000000" "00000001";
    // clang-format on
    for (const auto& line : log) {
        EXPECT_EQ(line.src, "192.168.1.100");
        EXPECT_EQ(line.srcPort, moi.channel.LocalPort(0));
        EXPECT_EQ(line.dst, "255.255.255.255");
        EXPECT_EQ(line.len, 27u);
        EXPECT_EQ(line.hex, request);
    }
    const auto sent = capture.Drain();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& datagram : sent) EXPECT_EQ(Hex(datagram.data.data(), datagram.data.size()), request);

    ASSERT_TRUE(moi.replies.WaitForCount(2));
    for (const auto& reply : moi.replies.Snapshot()) {
        EXPECT_EQ(reply.command, 1);
        EXPECT_EQ(reply.length, 65);
        EXPECT_EQ(reply.socketIndex, 0);
        EXPECT_EQ(reply.ip, "192.168.1.1");
    }
}

TEST(Receivers, OnlyRepliesOfTheChannelsProtocolReachTheCallback) {
    CamSim cameras(0, {"--dh", "1", "--moi", "1", "--malformed", "12"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Opened dh(dh::kDhChannel);
    Opened moi(moi::kMoiChannel);
    ASSERT_TRUE(dh.opened && moi.opened);
    dh::SendDhSearch(dh.channel);
    moi::SendMoiSearch(moi.channel);
    // A DH reply sent to the MO_I channel's port and the other way round are not replies there.
    SendDatagram("192.168.1.100", moi.channel.LocalPort(0), DhReplyWithIp("10.9.9.9"));
    std::vector<std::uint8_t> moiReply(88, 0);
    std::memcpy(moiReply.data(), "MO_I\x01\x00", 6);
    moiReply[15] = 65;
    SendDatagram("192.168.1.100", dh.channel.LocalPort(0), moiReply);

    // 2 searches x (12 malformed + 1 reply) per protocol arrive; only the replies are handed on.
    // The simulator sends the malformed ones before its reply, and one receiver reads a socket in
    // order, so with the second reply in, every malformed datagram has been looked at.
    ASSERT_TRUE(dh.replies.WaitForCount(2));
    ASSERT_TRUE(moi.replies.WaitForCount(2));
    // Likewise a last good reply from the test, behind the crossed ones on the same path; the
    // simulator's datagrams may reach another socket of the slot's group, so the slot's account
    // says when all 28 have been looked at.
    SendDatagram("192.168.1.100", dh.channel.LocalPort(0), DhReplyWithIp("10.8.8.8"));
    SendDatagram("192.168.1.100", moi.channel.LocalPort(0), MoiReplyWithIp("10.8.8.8"));
    ASSERT_TRUE(dh.replies.WaitForCount(3));
    ASSERT_TRUE(moi.replies.WaitForCount(3));
    for (auto* opened : {&dh, &moi}) {
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            const SlotCounts counts = opened->channel.Counts(0);
            return counts.accepted + counts.refused >= 28;
        }));
    }
    // The simulator's DH camera is 192.168.1.1, its MO_I camera 192.168.1.2.
    for (const auto& [replies, camera] :
         {std::pair{&dh.replies, "192.168.1.1"}, std::pair{&moi.replies, "192.168.1.2"}}) {
        const auto all = replies->Snapshot();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.ip == camera; }), 2);
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& r) { return r.ip == "10.8.8.8"; }), 1);
    }
}

TEST(Receivers, TheBufferIsClearedBeforeEveryReceive) {
    Opened dh(dh::kDhChannel);
    ASSERT_TRUE(dh.opened);
    std::vector<std::uint8_t> full(324, 0xEE);
    std::memcpy(full.data(), "DH\x01\x08", 4);
    std::vector<std::uint8_t> shortReply(full.begin(), full.begin() + 100);
    std::vector<std::uint8_t> tooLong(1500, 0xDD);
    std::memcpy(tooLong.data(), "DH\x01\x08", 4);
    // From any address and port of the computer's: the sender is not examined.
    // Each after the one before was handed on: senders of different addresses may reach different
    // sockets of the slot's group, whose readers keep no order between them.
    SendDatagram("192.168.1.100", dh.channel.LocalPort(0), full);
    ASSERT_TRUE(dh.replies.WaitForCount(1));
    SendDatagram("127.0.0.1", dh.channel.LocalPort(0), shortReply);
    ASSERT_TRUE(dh.replies.WaitForCount(2));
    SendDatagram("192.168.1.100", dh.channel.LocalPort(0), tooLong);
    ASSERT_TRUE(dh.replies.WaitForCount(3));
    const auto replies = dh.replies.Snapshot();
    EXPECT_EQ(replies[0].length, 320);
    EXPECT_EQ(replies[0].payload, std::vector<std::uint8_t>(320, 0xEE));
    EXPECT_EQ(replies[1].length, 96);
    std::vector<std::uint8_t> expected(320, 0);
    std::fill(expected.begin(), expected.begin() + 96, 0xEE);
    EXPECT_EQ(replies[1].payload, expected);
    // Longer than the 1400-byte buffer: handed on cut to the buffer.
    EXPECT_EQ(replies[2].length, 1396);
}

// Every camera answers each search datagram at once, and a loaded machine may not run the
// receiver until a whole search's replies have queued: 2 x 254 per protocol, each charged by the
// kernel at about 1280 bytes (a small datagram's buffer on veth).
TEST(Receivers, A254CameraBurstReachesTheCallbackWhole) {
    constexpr int kQueued = 2 * 254;
    constexpr int kCharged = 1280;
    constexpr int kNeeded = kQueued * kCharged;
    CamSim cameras(0, {"--dh", "254", "--moi", "254", "--subnet", "10.200.0.0/23"});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Opened dh(dh::kDhChannel);
    Opened moi(moi::kMoiChannel);
    ASSERT_TRUE(dh.opened && moi.opened);
    const int granted = dh.channel.ReceiveBufferSize(0);
    if (granted < kNeeded) {
        GTEST_SKIP() << "needs a receive buffer of " << kNeeded << " bytes (" << kQueued << " replies x "
                     << kCharged << " bytes); this machine grants " << granted
                     << ": raise net.core.rmem_max to at least " << kNeeded / 2;
    }
    dh::SendDhSearch(dh.channel);
    moi::SendMoiSearch(moi.channel);
    for (auto* opened : {&dh, &moi}) {
        ASSERT_TRUE(opened->replies.WaitForCount(kQueued, 30s)) << opened->replies.Count();
        std::map<std::string, int> perAddress;
        for (const auto& reply : opened->replies.Snapshot()) ++perAddress[reply.ip];
        EXPECT_EQ(perAddress.size(), 254u);
        for (const auto& [address, count] : perAddress) EXPECT_EQ(count, 2) << address;
    }
}

}  // namespace
}  // namespace korvane::transport

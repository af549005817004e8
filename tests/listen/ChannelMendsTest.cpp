// The search channel's receive path in a lab with one segment (the computer at 192.168.1.100/24):
// an empty datagram, a second Open, and datagrams that the capture helper passes on beside the socket.
#include <gtest/gtest.h>

#include <thread>

#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using namespace channeltest;

struct Opened {
    Opened() {
        channel.SetReplyCallback(&ReplyCollector::Callback, &replies);
        opened = channel.Open(dh::kDhChannel);
    }
    ReplyCollector replies;
    SearchChannel channel;
    bool opened = false;
};

std::vector<std::string> Ips(const ReplyCollector& replies) {
    std::vector<std::string> ips;
    for (const Reply& r : replies.Snapshot()) ips.push_back(r.ip);
    return ips;
}

TEST(ReceiveMends, AnEmptyDatagramEndsNothingAndLosesNoReply) {
    Opened o;
    ASSERT_TRUE(o.opened);
    const std::uint16_t port = o.channel.LocalPort(0);
    SendDatagram("192.168.1.100", port, {});
    SendDatagram("192.168.1.100", port, {});
    SendDatagram("192.168.1.100", port, DhReplyWithIp("192.168.1.7"));
    ASSERT_TRUE(o.replies.WaitForCount(1));
    EXPECT_EQ(Ips(o.replies), std::vector<std::string>{"192.168.1.7"});
    EXPECT_FALSE(o.channel.ReceiverEnded(0));
    const SlotCounts counts = o.channel.Counts(0);
    EXPECT_EQ(counts.fromSocket, 1u);
    EXPECT_EQ(counts.accepted, 1u);
    EXPECT_EQ(o.channel.ReopenEndedSlots(), 0);
}

TEST(ReceiveMends, ASecondOpenStartsNoNewReceivers) {
    Opened o;
    ASSERT_TRUE(o.opened);
    const std::uint16_t port = o.channel.LocalPort(0);
    EXPECT_TRUE(o.channel.Open(dh::kDhChannel));
    EXPECT_TRUE(o.channel.Open(moi::kMoiChannel));
    EXPECT_EQ(o.channel.LocalPort(0), port);
    EXPECT_EQ(o.channel.Protocol(), dh::kDhChannel);
    SendDatagram("192.168.1.100", port, DhReplyWithIp("192.168.1.8"));
    SendDatagram("192.168.1.100", port, DhReplyWithIp("192.168.1.9"));
    ASSERT_TRUE(o.replies.WaitForCount(2));
    EXPECT_EQ(Ips(o.replies), (std::vector<std::string>{"192.168.1.8", "192.168.1.9"}));
    EXPECT_TRUE(o.channel.Close());
    // Closed, it opens afresh.
    EXPECT_TRUE(o.channel.Open(dh::kDhChannel));
    EXPECT_NE(o.channel.LocalPort(0), 0);
}

TEST(CapturedDelivery, GoesThroughTheValidatorByPortAndOnceBesideTheSocket) {
    Opened o;
    ASSERT_TRUE(o.opened);
    const std::uint16_t port = o.channel.LocalPort(0);
    const std::vector<std::uint8_t> a = DhReplyWithIp("192.168.1.11");
    const std::vector<std::uint8_t> b = DhReplyWithIp("192.168.1.12");
    const std::vector<std::uint8_t> c = DhReplyWithIp("192.168.1.13");

    EXPECT_FALSE(o.channel.DeliverCaptured(static_cast<std::uint16_t>(port + 1), 0, a.data(), a.size()));
    EXPECT_FALSE(o.channel.DeliverCaptured(0, 0, a.data(), a.size()));

    // Helper first: the socket's copy of the same reply is not handed on again.
    EXPECT_TRUE(o.channel.DeliverCaptured(port, 0xC0A8010B, a.data(), a.size()));
    SendDatagram("192.168.1.100", port, a);
    // Socket first: the helper's copy is dropped.
    SendDatagram("192.168.1.100", port, b);
    ASSERT_TRUE(o.replies.WaitForCount(2));
    EXPECT_TRUE(o.channel.DeliverCaptured(port, 0xC0A8010C, b.data(), b.size()));
    // A datagram the validator refuses counts as refused, whichever way it came.
    const std::vector<std::uint8_t> junk = {0x44, 0x48, 0x09, 0x09};
    EXPECT_TRUE(o.channel.DeliverCaptured(port, 0, junk.data(), junk.size()));
    EXPECT_TRUE(o.channel.DeliverCaptured(port, 0, c.data(), c.size()));
    ASSERT_TRUE(o.replies.WaitForCount(3));

    EXPECT_EQ(Ips(o.replies), (std::vector<std::string>{"192.168.1.11", "192.168.1.12", "192.168.1.13"}));
    const SlotCounts counts = o.channel.Counts(0);
    EXPECT_EQ(counts.fromSocket, 2u);
    EXPECT_EQ(counts.fromHelper, 4u);
    EXPECT_EQ(counts.accepted, 3u);
    EXPECT_EQ(counts.refused, 1u);
}

}  // namespace
}  // namespace korvane::transport

// Runs in a lab with one segment: the computer at 192.168.1.100/24. The slot's reader moves
// datagrams into a ring of 1024 buffers that the receiver takes them from; these tests follow
// datagrams through a whole turn of that ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocols/dh/DhProtocol.h"
#include "tests/channel/ChannelLab.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {
namespace {

using namespace korvane::channeltest;
using Clock = std::chrono::steady_clock;

constexpr const char* kComputer = "192.168.1.100";

// What the callback saw of one reply: the record's ip, the length, and whether every byte from the
// datagram's end to the end of the 1400-byte buffer was zero.
struct Seen {
    std::string ip;
    std::int32_t length = 0;
    bool zeroPastEnd = false;
};

class Recorder {
public:
    static std::int32_t Callback(std::uint16_t, std::int32_t length, const std::uint8_t* payload,
                                 void* context, std::int32_t) {
        auto* self = static_cast<Recorder*>(context);
        if (self->hold) self->hold();
        Seen seen;
        seen.length = length;
        const std::uint8_t* end = payload - dh::kDhHeaderSize + kReceiveBufferSize;
        seen.zeroPastEnd = true;
        for (const std::uint8_t* p = payload + length; p < end; ++p)
            seen.zeroPastEnd = seen.zeroPastEnd && *p == 0;
        seen.ip = std::string(reinterpret_cast<const char*>(payload));
        {
            std::lock_guard guard(self->m_mutex);
            self->m_seen.push_back(std::move(seen));
        }
        self->m_changed.notify_all();
        return 0;
    }
    bool WaitForCount(std::size_t count, std::chrono::seconds limit) {
        std::unique_lock guard(m_mutex);
        return m_changed.wait_for(guard, limit, [&] { return m_seen.size() >= count; });
    }
    std::vector<Seen> Snapshot() {
        std::lock_guard guard(m_mutex);
        return m_seen;
    }
    // Runs first in every callback, on the receiver thread.
    std::function<void()> hold;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

std::string Numbered(int n) {
    return "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
}

TEST(Drain, AWholeTurnOfTheRingArrivesInOrderAnEmptyDatagramEndsNothingAndNoBufferKeepsOldBytes) {
    Recorder recorder;
    SearchChannel dh;
    dh.SetReplyCallback(&Recorder::Callback, &recorder);
    ASSERT_TRUE(dh.Open(ChannelProtocol::Dh));
    const std::uint16_t port = dh.LocalPort(0);

    // Buffer 0: empty. Buffer 1: 1500 bytes, cut to 1400, all 0xAB behind the record. Then 1023 more,
    // which take buffers 2..1023 and 0, and a 40-byte reply that lands in buffer 1 again.
    SendDatagram(kComputer, port, {});
    std::vector<std::uint8_t> longReply = DhReplyWithIp("10.9.9.9");
    longReply.resize(1500, 0xAB);
    SendDatagram(kComputer, port, longReply);
    constexpr int kFill = 1023;
    // One sender reaches one socket of the group, whose buffer at a stock receive limit holds about
    // 330 of these: batches of 100, each waited for, never overrun it however slow the reader is.
    constexpr int kBatch = 100;
    for (int n = 0; n < kFill; ++n) {
        SendDatagram(kComputer, port, DhReplyWithIp(Numbered(n)));
        if ((n + 1) % kBatch == 0) {
            ASSERT_TRUE(recorder.WaitForCount(static_cast<std::size_t>(n + 2), std::chrono::seconds(30)));
        }
    }
    std::vector<std::uint8_t> shortReply = DhReplyWithIp("10.8.8.8");
    shortReply.resize(40);
    SendDatagram(kComputer, port, shortReply);

    ASSERT_TRUE(recorder.WaitForCount(kFill + 2, std::chrono::seconds(30)));
    const std::vector<Seen> seen = recorder.Snapshot();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kFill + 2));
    EXPECT_EQ(seen.front().ip, "10.9.9.9");
    EXPECT_EQ(seen.front().length, 1396);
    int outOfOrder = 0, dirty = 0;
    for (int n = 0; n < kFill; ++n) {
        outOfOrder += seen[static_cast<std::size_t>(n + 1)].ip == Numbered(n) ? 0 : 1;
        dirty += seen[static_cast<std::size_t>(n + 1)].zeroPastEnd ? 0 : 1;
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(seen.back().ip, "10.8.8.8");
    EXPECT_EQ(seen.back().length, 36);
    EXPECT_TRUE(seen.back().zeroPastEnd);
}

TEST(Drain, CloseWithAFullRingBehindASlowCallbackReturnsWithoutWorkingThroughTheRing) {
    Recorder recorder;
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
    recorder.hold = [&] {
        {
            std::unique_lock guard(gate);
            opened.wait(guard, [&] { return open; });
        }
        if (closed.load()) ++late;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    SearchChannel dh;
    dh.SetReplyCallback(&Recorder::Callback, &recorder);
    ASSERT_TRUE(dh.Open(ChannelProtocol::Dh));
    const std::uint16_t port = dh.LocalPort(0);
    // More than the ring holds; at 20 ms a reply, working through them would take half a minute.
    for (int n = 0; n < 1500; ++n) SendDatagram(kComputer, port, DhReplyWithIp(Numbered(n)));
    {
        std::lock_guard guard(gate);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(recorder.WaitForCount(1, std::chrono::seconds(10)));

    const auto start = Clock::now();
    EXPECT_TRUE(dh.Close());
    closed = true;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(late.load(), 0);
    EXPECT_LT(recorder.Snapshot().size(), 1500u);
}

}  // namespace
}  // namespace korvane::transport

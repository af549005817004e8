// The ring between a slot's socket reader and its receiver, without sockets: order, the fixed
// room and its drops, and Stop. Also run under ThreadSanitizer (scripts/tsan.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "transport/ReceiveRing.h"

namespace korvane::transport {
namespace {

// Datagram n: its length is 1 + n % 700, every byte is the low byte of n.
std::size_t LengthOf(std::uint32_t n) {
    // Lengths run from 1 to 700 and are never 0, so a consumer may read both buffer[0] and
    // buffer[length - 1]; n = 699 gives 700, n = 700 starts again at 1.
    return 1 + n % 700;
}

// Writes datagrams first..first+count-1 into the reserved buffers.
void Fill(std::uint8_t* into, std::uint32_t first, std::size_t count, std::size_t* lengths) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t n = first + static_cast<std::uint32_t>(i);
        lengths[i] = LengthOf(n);
        // The i-th datagram starts i * kReceiveBufferSize bytes in, whatever its length. This
        // relies on Reserve handing out one unbroken run of buffers, which is why a run stops at
        // the ring's end.
        std::memset(into + i * kReceiveBufferSize, static_cast<int>(n & 0xFF), lengths[i]);
    }
}

TEST(ReceiveRing, AProducerThatWaitsForRoomHandsEveryDatagramToTheConsumerInOrderAndIntact) {
    constexpr std::uint32_t kTotal = 200000;
    ReceiveRing ring(64);
    std::thread producer([&] {
        std::uint32_t next = 0;
        std::size_t lengths[16];
        while (next < kTotal) {
            std::uint8_t* into = nullptr;
            // The min keeps the last batch from passing kTotal. Reserve may give fewer than asked
            // for, so next advances by room and not by 16.
            const std::size_t room = ring.Reserve(std::min<std::size_t>(16, kTotal - next), &into);
            if (room == 0) {
                // False means the ring was stopped; on true the loop asks Reserve again, as
                // waiting reserves nothing.
                if (!ring.WaitForRoom()) return;
                continue;
            }
            Fill(into, next, room, lengths);
            ring.Publish(lengths, room);
            next += static_cast<std::uint32_t>(room);
        }
    });
    std::uint32_t expected = 0;
    std::uint32_t wrong = 0;
    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    // The count is tested first: once all datagrams are taken, another Next would wait for one
    // that is never published.
    while (expected < kTotal && ring.Next(&buffer, &length)) {
        // Mismatches are counted, not asserted: a fatal assertion would leave the test with the
        // producer still joinable, and destroying such a thread ends the process.
        if (length != LengthOf(expected) || buffer[0] != (expected & 0xFF) ||
            buffer[length - 1] != (expected & 0xFF))
            ++wrong;
        ring.Release();
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, kTotal);
    EXPECT_EQ(wrong, 0u);
}

TEST(ReceiveRing, AFullRingOffersNoRoomUntilTheConsumerReleasesAndNeverHandsOutAReservedBuffer) {
    ReceiveRing ring(4);
    std::size_t lengths[4];
    std::uint8_t* into = nullptr;
    // Room ends at the ring's end: 3 reserved at the start, then the 4th alone.
    ASSERT_EQ(ring.Reserve(3, &into), 3u);
    Fill(into, 0, 3, lengths);
    ring.Publish(lengths, 3);
    ASSERT_EQ(ring.Reserve(8, &into), 1u);
    Fill(into, 3, 1, lengths);
    ring.Publish(lengths, 1);
    EXPECT_EQ(ring.Reserve(8, &into), 0u);
    EXPECT_EQ(into, nullptr);

    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    ASSERT_TRUE(ring.Next(&buffer, &length));
    EXPECT_EQ(length, LengthOf(0));
    // Taken but not released: still no room.
    EXPECT_EQ(ring.Reserve(8, &into), 0u);
    ring.Release();
    ASSERT_EQ(ring.Reserve(8, &into), 1u);
    // buffer still points at datagram 0, so the room offered is exactly the buffer just released.
    EXPECT_EQ(into, buffer);
    // The buffer reserved above is never published, so only datagrams 1 to 3 are left to read.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(ring.Next(&buffer, &length));
        EXPECT_EQ(length, LengthOf(n));
        EXPECT_EQ(buffer[0], n);
        ring.Release();
    }
}

TEST(ReceiveRing, StopWakesAProducerWaitingForRoom) {
    ReceiveRing ring(1);
    std::size_t lengths[1];
    std::uint8_t* into = nullptr;
    ASSERT_EQ(ring.Reserve(1, &into), 1u);
    Fill(into, 0, 1, lengths);
    ring.Publish(lengths, 1);
    bool room = true;
    std::thread producer([&] { room = ring.WaitForRoom(); });
    // Stop may come before or after the producer starts to wait; WaitForRoom has to return false
    // either way.
    ring.Stop();
    producer.join();
    EXPECT_FALSE(room);
}

TEST(ReceiveRing, StopWakesAWaitingConsumerAndRestartEmptiesTheRing) {
    ReceiveRing ring(8);
    std::atomic<bool> returned{false};
    bool got = true;
    std::thread consumer([&] {
        std::uint8_t* buffer = nullptr;
        std::size_t length = 0;
        got = ring.Next(&buffer, &length);
        returned = true;
    });
    ring.Stop();
    consumer.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(got);

    std::size_t lengths[2];
    std::uint8_t* into = nullptr;
    ASSERT_EQ(ring.Reserve(2, &into), 2u);
    Fill(into, 0, 2, lengths);
    ring.Publish(lengths, 2);
    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    // Once stopped, Next refuses even though two datagrams lie published.
    EXPECT_FALSE(ring.Next(&buffer, &length));
    ring.Restart();
    // Writing goes on at buffer 2, which leaves 8 - 2 = 6 up to the end. A ring still holding both
    // datagrams would offer 6 as well; that the next one read is 7 and not 0 shows they were
    // dropped.
    ASSERT_EQ(ring.Reserve(8, &into), 6u);
    Fill(into, 7, 1, lengths);
    ring.Publish(lengths, 1);
    ASSERT_TRUE(ring.Next(&buffer, &length));
    EXPECT_EQ(buffer[0], 7);
}

// An idle ring gives its pages back once per burst, and never while a producer holds buffers it
// is writing: those bytes must reach the consumer as written.
TEST(ReceiveRing, AnIdleRingGivesItsPagesBackOnceButNeverUnderAProducersReservedBuffers) {
    using namespace std::chrono_literals;
    constexpr auto kIdle = 2ms;
    ReceiveRing ring(8, kIdle);
    std::size_t lengths[8];
    std::uint8_t* into = nullptr;
    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(ring.Reserve(8, &into), 8u);
    Fill(into, 0, 8, lengths);
    ring.Publish(lengths, 8);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(ring.Next(&buffer, &length));
        ring.Release();
    }
    std::thread consumer([&] {
        std::vector<std::uint8_t> got;
        while (ring.Next(&buffer, &length)) {
            got.assign(buffer, buffer + length);
            ring.Release();
            EXPECT_EQ(got, std::vector<std::uint8_t>(LengthOf(9), 9));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (ring.Discards() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kIdle);
    ASSERT_EQ(ring.Discards(), 1u);

    // The consumer takes this one and then stands idle while the producer writes the next.
    ASSERT_EQ(ring.Reserve(1, &into), 1u);
    Fill(into, 9, 1, lengths);
    ring.Publish(lengths, 1);
    ASSERT_EQ(ring.Reserve(1, &into), 1u);
    std::this_thread::sleep_for(50 * kIdle);
    Fill(into, 9, 1, lengths);
    std::this_thread::sleep_for(50 * kIdle);
    EXPECT_EQ(ring.Discards(), 1u);
    ring.Publish(lengths, 1);
    while (ring.Discards() == 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kIdle);
    EXPECT_EQ(ring.Discards(), 2u);
    ring.Stop();
    consumer.join();
}

}  // namespace
}  // namespace korvane::transport

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/PageBlock.h"
#include "transport/SearchChannel.h"

namespace korvane::transport {

// A fixed ring of 1400-byte datagram buffers between producers (a slot's socket readers and the
// capture helper's reader, one at a time under the slot's lock) and one consumer (the thread that validates
// and hands replies on). Its memory is fixed at construction: when it is full the producer waits and
// datagrams stay in the kernel's buffer, whose own limit then drops a flood. Nothing grows with the traffic.
// A burst writes the ring all round, and a search's burst is over in a moment: once the ring has stood
// empty for `idle`, with no buffer reserved, the consumer gives its pages back to the system.
class ReceiveRing {
public:
    static constexpr std::chrono::milliseconds kIdleDiscard{250};
    explicit ReceiveRing(std::size_t entries, std::chrono::milliseconds idle = kIdleDiscard);
    ReceiveRing(const ReceiveRing&) = delete;
    ReceiveRing& operator=(const ReceiveRing&) = delete;

    std::size_t Capacity() const { return m_entries; }

    // Producer: up to `wanted` free buffers that follow each other, the first at *first (0 when the
    // ring is full, or holds `fillLimit` datagrams already). They belong to the producer until Publish.
    std::size_t Reserve(std::size_t wanted, std::uint8_t** first, std::size_t fillLimit = ~std::size_t{0});
    // Producer: hands on the first `count` reserved buffers with their datagram lengths.
    void Publish(const std::size_t* lengths, std::size_t count);
    // Producer: waits until a buffer is free and the ring holds fewer than `fillLimit`. False once stopped.
    bool WaitForRoom(std::size_t fillLimit = ~std::size_t{0});

    // Consumer: waits for a datagram or Stop. True with the buffer (kReceiveBufferSize bytes) and
    // its length; the buffer stays the consumer's until Release. False once stopped.
    bool Next(std::uint8_t** buffer, std::size_t* length);
    void Release();

    // How often the pages were given back.
    std::uint64_t Discards() const;

    // Wakes the consumer; Next answers false from then on, also with datagrams left.
    void Stop();
    // Makes the ring usable again after Stop, empty; only while neither side runs.
    void Restart();

private:
    std::size_t m_entries;
    std::chrono::milliseconds m_idle;
    platform::PageBlock m_buffers;
    std::unique_ptr<std::size_t[]> m_lengths;

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    // Counts of buffers ever published and released; their difference is the fill.
    std::uint64_t m_published = 0;
    std::uint64_t m_released = 0;
    bool m_stopped = false;
    // A producer holds buffers between Reserve and Publish; written: pages touched since the last discard.
    bool m_reserved = false;
    bool m_written = false;
    std::uint64_t m_discards = 0;
};

}  // namespace korvane::transport

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace korvane::discovery {

// Which way a reply reached a channel.
enum class ReplyPath { Socket, Helper };

// Lets each reply through once when it can reach a slot both through its socket and through the
// capture helper. Copies are counted per path under a digest of their bytes: the n-th copy is
// passed by whichever path brings it first, so a camera that really answers twice is still heard
// twice, and a copy seen by both paths once. Digests are forgotten after `memory`. Thread-safe.
class DuplicateFilter {
public:
    using Clock = std::chrono::steady_clock;
    explicit DuplicateFilter(Clock::duration memory = std::chrono::seconds(10), std::size_t capacity = 4096)
        : m_memory(memory), m_capacity(capacity) {}

    // True when this copy is to be handed on.
    bool Admit(ReplyPath path, const std::uint8_t* data, std::size_t length,
               Clock::time_point now = Clock::now());

    static std::uint64_t Digest(const std::uint8_t* data, std::size_t length);

private:
    struct Seen {
        std::uint32_t socketCopies = 0;
        std::uint32_t helperCopies = 0;
        Clock::time_point last;
    };
    void Forget(Clock::time_point now);

    Clock::duration m_memory;
    std::size_t m_capacity;
    std::mutex m_lock;
    std::unordered_map<std::uint64_t, Seen> m_seen;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> m_order;
};

}  // namespace korvane::discovery

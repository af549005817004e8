#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace korvane::transport {

// Which way a reply reached a channel.
enum class ReplyPath { Socket, Helper };

// Lets each reply through once when it can reach a slot through the capture helper and through
// any of the slot's sockets (a broadcast reaches every socket of a port-sharing group). Copies are
// counted per path, each socket a path of its own, under a digest of their bytes: the n-th copy is
// passed by whichever path brings it first, so a camera that really answers twice is still heard
// twice (a unicast reply reaches one socket of the group only), and a copy seen by several paths
// once. Digests are forgotten after `memory`. Thread-safe.
class DuplicateFilter {
public:
    using Clock = std::chrono::steady_clock;
    // Sockets told apart; a higher socket number counts as the last one.
    static constexpr int kMaxSockets = 8;
    // The capacity holds a burst of 1000 broadcast replies, twice, as copies of kMaxSockets sockets.
    explicit DuplicateFilter(Clock::duration memory = std::chrono::seconds(10), std::size_t capacity = 16384)
        : m_memory(memory), m_capacity(capacity) {}

    // True when this copy is to be handed on. *groupCopy (when given) tells whether another socket
    // already brought this copy: the same broadcast reply received by a second socket of the group.
    bool Admit(ReplyPath path, int socket, const std::uint8_t* data, std::size_t length,
               Clock::time_point now = Clock::now(), bool* groupCopy = nullptr);
    bool Admit(ReplyPath path, const std::uint8_t* data, std::size_t length,
               Clock::time_point now = Clock::now()) {
        return Admit(path, 0, data, length, now);
    }

    static std::uint64_t Digest(const std::uint8_t* data, std::size_t length);

private:
    struct Seen {
        // [0]: the helper; [1 + k]: socket k.
        std::array<std::uint32_t, 1 + kMaxSockets> copies{};
        Clock::time_point last;
    };
    void Forget(Clock::time_point now);

    Clock::duration m_memory;
    std::size_t m_capacity;
    std::mutex m_lock;
    std::unordered_map<std::uint64_t, Seen> m_seen;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> m_order;
};

}  // namespace korvane::transport

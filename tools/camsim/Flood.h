#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/camsim/SimCamera.h"

namespace korvane::camsim {

// Flood mode, for soak runs: after each search, its sender gets a steady stream of datagrams of
// the search's protocol for a while: the cameras' replies in turn, mixed with datagrams cut
// short, padded past 1400 bytes, with a wrong magic, a wrong command or opcode, or random bytes.
// Some of those (a cut DH reply that keeps its header, a padded DH reply) are still replies to the
// receiving side's test; none is empty.
class Flood {
public:
    using Clock = std::chrono::steady_clock;

    Flood(int datagramsPerSecond, int malformedPercent, int holdMs, std::uint32_t seed);

    void NoteSearch(int fd, std::uint32_t address, std::uint16_t port, CameraProtocol protocol);
    // Sends what is due by now to every sender whose last search is less than the hold time ago.
    void Pump(const std::vector<SimCamera>& cameras);
    // Milliseconds until the next datagram is due; -1 when nobody is flooded.
    int TimeoutMs() const;

    std::uint64_t Sent() const { return m_sent; }

private:
    struct Target {
        int fd = -1;
        std::uint32_t address = 0;  // host order
        std::uint16_t port = 0;
        CameraProtocol protocol = CameraProtocol::Dh;
        Clock::time_point lastSearch;
        Clock::time_point started;
        std::uint64_t sent = 0;
        std::size_t nextCamera = 0;
    };

    std::vector<std::uint8_t> Next(Target& target, const std::vector<SimCamera>& cameras);

    int m_perSecond;
    int m_malformedPercent;
    std::chrono::milliseconds m_hold;
    std::mt19937 m_random;
    std::vector<Target> m_targets;
    std::uint64_t m_sent = 0;
};

// One malformed variant of a valid reply `reply` of `protocol`; `kind` picks the variant.
std::vector<std::uint8_t> FloodVariant(CameraProtocol protocol, const std::vector<std::uint8_t>& reply,
                                       int kind, std::mt19937& random);
inline constexpr int kFloodVariants = 5;

}  // namespace korvane::camsim

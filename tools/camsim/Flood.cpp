/*
 * Sends a paced stream of replies, partly spoiled, to whoever searched recently. NoteSearch
 * records or refreshes a searcher, Pump drops the expired ones and sends what has fallen due, and
 * TimeoutMs tells the caller's loop how long it may wait before the next Pump. The list of targets
 * holds each searcher's pace and place in the camera list, and one random generator serves all of
 * them.
 */
#include "tools/camsim/Flood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace korvane::camsim {

namespace {

// A reply to be padded has to be shorter than this, or the range for the new length would be
// empty.
constexpr std::size_t kLongest = 1500;

std::size_t Uniform(std::mt19937& random, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

std::uint8_t RandomByte(std::mt19937& random) {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
}

void SendQuietly(int fd, std::uint32_t address, std::uint16_t port, const std::vector<std::uint8_t>& data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    // A full send buffer drops the datagram: a flood must never hold up the ordinary replies.
    while (sendto(fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 &&
           errno == EINTR) {
    }
}

}  // namespace

// Needs a reply of at least 4 bytes for DH and 6 for MO_I, since the variants index into the
// header without checking, and a kind that is not negative.
std::vector<std::uint8_t> FloodVariant(CameraProtocol protocol, const std::vector<std::uint8_t>& reply,
                                       int kind, std::mt19937& random) {
    std::vector<std::uint8_t> out = reply;
    switch (kind % kFloodVariants) {
        case 0:  // cut short
            // From 1 to one less than the full length, so the result is shorter than the reply but
            // not empty: 88 bytes become 1 to 87.
            out.resize(Uniform(random, 1, reply.size() - 1));
            break;
        case 1: {  // padded up to 1400 bytes and beyond
            const std::size_t length = Uniform(random, reply.size() + 1, kLongest);
            while (out.size() < length) out.push_back(RandomByte(random));
            break;
        }
        case 2:  // wrong magic
            // XOR with a value from 1 to 255 always changes the byte; a plain random byte could
            // happen to equal the old one.
            out[Uniform(random, 0, protocol == CameraProtocol::Dh ? 1 : 3)] ^=
                static_cast<std::uint8_t>(1 + RandomByte(random) % 255);
            break;
        case 3:  // wrong command (DH bytes 2..3) or opcode (MO_I bytes 4..5)
            if (protocol == CameraProtocol::Dh) {
                // The result never carries 01 08, the pair of a search reply: a 01 turns into 02,
                // and where the new byte is 01, a random 08 is replaced by 09.
                out[2] = static_cast<std::uint8_t>(out[2] == 0x01 ? 0x02 : 0x01);
                out[3] = RandomByte(random);
                if (out[2] == 0x01 && out[3] == 0x08) out[3] = 0x09;
            } else {
                out[4] = static_cast<std::uint8_t>(2 + RandomByte(random) % 200);
                out[5] = RandomByte(random);
            }
            break;
        default:  // random bytes
            out.resize(Uniform(random, 1, kLongest));
            for (auto& byte : out) byte = RandomByte(random);
            break;
    }
    return out;
}

// The rate is raised to at least 1 because TimeoutMs divides by it.
Flood::Flood(int datagramsPerSecond, int malformedPercent, int holdMs, std::uint32_t seed)
    : m_perSecond(std::max(1, datagramsPerSecond)),
      m_malformedPercent(std::clamp(malformedPercent, 0, 100)),
      m_hold(holdMs),
      m_random(seed) {}

// A repeated search only extends the hold time. Its start and count stay, so the rate stays the
// same; a second entry for the same searcher would double it.
void Flood::NoteSearch(int fd, std::uint32_t address, std::uint16_t port, CameraProtocol protocol) {
    const auto now = Clock::now();
    for (Target& target : m_targets) {
        if (target.fd == fd && target.address == address && target.port == port) {
            target.lastSearch = now;
            return;
        }
    }
    Target target;
    target.fd = fd;
    target.address = address;
    target.port = port;
    target.protocol = protocol;
    target.lastSearch = now;
    target.started = now;
    m_targets.push_back(target);
}

std::vector<std::uint8_t> Flood::Next(Target& target, const std::vector<SimCamera>& cameras) {
    std::vector<const SimCamera*> own;
    for (const SimCamera& camera : cameras) {
        if (camera.protocol == target.protocol) own.push_back(&camera);
    }
    std::vector<std::uint8_t> reply;
    if (!own.empty()) {
        // The running number is taken modulo the current list, so a camera list that has changed
        // size between calls is still indexed within bounds.
        const SimCamera& camera = *own[target.nextCamera++ % own.size()];
        reply =
            target.protocol == CameraProtocol::Dh ? BuildDhSearchReply(camera) : BuildMoiSearchReply(camera);
    }
    // Draws 0 to 99, so 30 percent means the values 0 to 29. Without a camera of this protocol
    // there is nothing valid to send, and the datagram is malformed even at 0 percent.
    const bool malformed =
        reply.empty() || std::uniform_int_distribution<int>(0, 99)(m_random) < m_malformedPercent;
    if (!malformed) return reply;
    if (reply.empty())
        reply = target.protocol == CameraProtocol::Dh ? std::vector<std::uint8_t>{'D', 'H', 0x01, 0x08}
                                                      : std::vector<std::uint8_t>(88, 0);
    return FloodVariant(target.protocol, reply,
                        std::uniform_int_distribution<int>(0, kFloodVariants - 1)(m_random), m_random);
}

void Flood::Pump(const std::vector<SimCamera>& cameras) {
    const auto now = Clock::now();
    std::erase_if(m_targets, [&](const Target& t) { return now - t.lastSearch > m_hold; });
    for (Target& target : m_targets) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(now - target.started).count();
        // Counted from the start, not from the last call, so rounding does not add up: 1000 a
        // second after 250 ms makes 250.
        const auto due =
            static_cast<std::uint64_t>(elapsed) * static_cast<std::uint64_t>(m_perSecond) / 1000000u;
        // After a stall, catch up by at most a few milliseconds' worth rather than in one lump.
        const std::uint64_t cap = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(m_perSecond) / 200);
        // At 2000 a second the cap is 10: with 500 due and 300 sent, the count jumps to 490 and
        // ten go out. The skipped 190 are not added to m_sent.
        if (due > target.sent + cap) target.sent = due - cap;
        for (; target.sent < due; ++target.sent, ++m_sent) {
            SendQuietly(target.fd, target.address, target.port, Next(target, cameras));
        }
    }
}

int Flood::TimeoutMs() const {
    if (m_targets.empty()) return -1;
    // A fixed step: 100 a second gives 10 ms, 5 a second is cut from 200 to 20, and rates above
    // 1000 give 0, raised to 1 so that the loop does not spin.
    const int step = 1000 / m_perSecond;
    return std::clamp(step, 1, 20);
}

}  // namespace korvane::camsim

#include "tests/channel/ChannelLab.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "tests/support/WaitUntil.h"

namespace korvane::channeltest {

// High half of the byte first, in lowercase: 0x4F becomes "4f". LogUpToFence compares this text
// with the simulator's log for equality, so the letter case matters.
std::string Hex(const std::uint8_t* data, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
    }
    return out;
}

std::string LabDir() {
    const char* dir = std::getenv("KORVANE_LAB_DIR");
    return dir ? dir : "/tmp";
}

void WriteFile(const std::string& path, const std::string& text) {
    // Binary: a text written with "\r\n" keeps them as they are on Windows too.
    std::ofstream file(path, std::ios::trunc | std::ios::binary);
    file << text;
}

std::int32_t ReplyCollector::Callback(std::uint16_t command, std::int32_t length, const std::uint8_t* payload,
                                      void* context, std::int32_t socketIndex) {
    auto* self = static_cast<ReplyCollector*>(context);
    Reply reply;
    reply.command = command;
    reply.length = length;
    reply.socketIndex = socketIndex;
    reply.at = std::chrono::steady_clock::now();
    // The copy takes the full record whatever length says, so that many bytes must be readable
    // behind the pointer even for a short datagram.
    const std::size_t readable = command == 1 ? 65 : 320;
    reply.payload.assign(payload, payload + readable);
    if (command == 1) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", payload[34], payload[35], payload[36], payload[37]);
        reply.ip = text;
    } else {
        reply.ip.assign(reinterpret_cast<const char*>(payload),
                        strnlen(reinterpret_cast<const char*>(payload), 16));
    }
    {
        // The lock ends with this block, so onReply may call Snapshot or Count without deadlocking
        // on the same mutex.
        std::lock_guard lock(self->m_mutex);
        self->m_replies.push_back(reply);
    }
    self->m_changed.notify_all();
    if (self->onReply) self->onReply(reply);
    return 0;
}

std::vector<Reply> ReplyCollector::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_replies;
}

std::size_t ReplyCollector::Count() const {
    std::lock_guard lock(m_mutex);
    return m_replies.size();
}

bool ReplyCollector::WaitForCount(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // The predicate is tested before waiting, so replies already stored count and no wake-up is
    // lost. More than count also passes; a test that needs an exact number must check it itself.
    return m_changed.wait_for(lock, limit, [&] { return m_replies.size() >= count; });
}

bool PortIsFree(std::uint16_t port) {
    return HeldPort(port).Held();
}

std::vector<std::uint8_t> DhReplyWithIp(const std::string& ip, const std::string& mask) {
    std::vector<std::uint8_t> datagram(324, 0);
    datagram[0] = 0x44;
    datagram[1] = 0x48;
    datagram[2] = 0x01;
    datagram[3] = 0x08;
    // At most 15 characters, so a zero byte stays at the end of the 16-byte field.
    std::memcpy(datagram.data() + 4, ip.data(), std::min<std::size_t>(ip.size(), 15));
    std::memcpy(datagram.data() + 4 + 16, mask.data(), std::min<std::size_t>(mask.size(), 15));
    return datagram;
}

std::vector<std::uint8_t> MoiReplyWithIp(const std::string& ip, const std::string& mask) {
    std::vector<std::uint8_t> datagram(88, 0);
    std::memcpy(datagram.data(), "MO_I", 4);
    datagram[4] = 0x01;
    datagram[15] = 65;
    const auto put = [&](const std::string& text, std::size_t at) {
        unsigned parts[4] = {};
        std::sscanf(text.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
        for (int i = 0; i < 4; ++i) datagram[at + i] = static_cast<std::uint8_t>(parts[i]);
    };
    put(ip, 23 + 34);
    put(mask, 23 + 38);
    return datagram;
}

std::optional<std::vector<LogLine>> LogUpToFence(const CamSim& sim, const std::string& local,
                                                 const std::string& interfaceName) {
    static std::atomic<int> fences{0};
    static const unsigned token = std::random_device{}();
    const std::string text = "FENCE" + std::to_string(token) + "-" + std::to_string(fences++);
    // To the MO_I port: in one wake-up the simulator reads its DH socket first, so a DH datagram
    // sent before the fence is logged before it as well.
    BroadcastFrom(local, interfaceName, 10000, std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::string hex = Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    auto log = sim.WaitForLog([&](const std::vector<LogLine>& lines) {
        return std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) { return line.hex == hex; });
    });
    const auto fence =
        std::find_if(log.begin(), log.end(), [&](const LogLine& line) { return line.hex == hex; });
    if (fence == log.end()) return std::nullopt;
    log.erase(fence, log.end());
    return log;
}

bool WaitForThreadCount(std::size_t count, std::chrono::milliseconds limit) {
    // The count includes the calling thread and must match exactly: a process with one receiver
    // besides the main thread has 2.
    return testsupport::WaitUntil([&] { return ThreadCount() == count; }, limit);
}

}  // namespace korvane::channeltest

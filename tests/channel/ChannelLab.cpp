#include "tests/channel/ChannelLab.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/LocalAddressTable.h"
#include "platform/linux/PacketInfo.h"
#include "tests/support/WaitUntil.h"

namespace korvane::channeltest {

namespace {

// With inet_ntop and recvmsg of our own, not the discovery layer's, so that a fault there cannot
// hide here.
std::string AddressText(std::uint32_t hostOrder) {
    const in_addr address{htonl(hostOrder)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace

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
    std::ofstream file(path, std::ios::trunc);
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
    return m_changed.wait_for(lock, limit, [&] { return m_replies.size() >= count; });
}

Capture::Capture(std::uint16_t port) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    const int on = 1;
    setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    const int buffer = 4 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

Capture::~Capture() {
    if (m_fd >= 0) close(m_fd);
}

std::vector<Captured> Capture::Drain(std::chrono::milliseconds quiet) {
    std::vector<Captured> out;
    if (m_fd < 0) return out;
    for (;;) {
        pollfd watched{m_fd, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(quiet.count())) <= 0) return out;
        std::uint8_t buffer[2048];
        sockaddr_in sender{};
        iovec part{buffer, sizeof buffer};
        alignas(cmsghdr) unsigned char control[256];
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(m_fd, &message, 0);
        if (n < 0) return out;
        Captured item;
        item.src = AddressText(ntohl(sender.sin_addr.s_addr));
        item.srcPort = ntohs(sender.sin_port);
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                item.dst = AddressText(ntohl(info.ipi_addr.s_addr));
            } else if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                item.kernelMs =
                    static_cast<double>(stamp.tv_sec) * 1e3 + static_cast<double>(stamp.tv_nsec) / 1e6;
            }
        }
        item.data.assign(buffer, buffer + n);
        out.push_back(std::move(item));
    }
}

void SendDatagram(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& data) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &destination.sin_addr);
    sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
           sizeof destination);
    close(fd);
}

bool PortIsFree(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    close(fd);
    return bound;
}

std::vector<std::uint8_t> DhReplyWithIp(const std::string& ip, const std::string& mask) {
    std::vector<std::uint8_t> datagram(324, 0);
    datagram[0] = 0x44;
    datagram[1] = 0x48;
    datagram[2] = 0x01;
    datagram[3] = 0x08;
    std::memcpy(datagram.data() + 4, ip.data(), std::min<std::size_t>(ip.size(), 15));
    std::memcpy(datagram.data() + 4 + 16, mask.data(), std::min<std::size_t>(mask.size(), 15));
    return datagram;
}

std::vector<std::uint8_t> MoiReplyWithIp(const std::string& ip, const std::string& mask) {
    std::vector<std::uint8_t> datagram(88, 0);
    std::memcpy(datagram.data(), "MO_I", 4);
    datagram[4] = 0x01;
    datagram[15] = 65;
    in_addr address{};
    inet_pton(AF_INET, ip.c_str(), &address);
    std::memcpy(datagram.data() + 23 + 34, &address, 4);
    inet_pton(AF_INET, mask.c_str(), &address);
    std::memcpy(datagram.data() + 23 + 38, &address, 4);
    return datagram;
}

void BroadcastFrom(const std::string& local, const std::string& interfaceName, std::uint16_t port,
                   const std::vector<std::uint8_t>& data) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    platform::SendThrough(fd, 0xFFFFFFFFu, port, data.data(), data.size(), platform::InetAddr(local),
                          static_cast<int>(if_nametoindex(interfaceName.c_str())));
    close(fd);
}

std::optional<std::vector<LogLine>> LogUpToFence(const CamSim& sim, const std::string& local,
                                                 const std::string& interfaceName) {
    static std::atomic<int> fences{0};
    const std::string text = "FENCE" + std::to_string(getpid()) + "-" + std::to_string(fences++);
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

std::size_t ThreadCount() {
    // A sanitizer's runtime starts a thread of its own with the program's first thread (the thread
    // sanitizer does), which would otherwise count as one of ours that outlives Close; one thread
    // started and joined first lets it appear before anything is counted.
    static const bool runtimeThreadsStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtimeThreadsStarted;
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

bool WaitForThreadCount(std::size_t count, std::chrono::milliseconds limit) {
    return testsupport::WaitUntil([&] { return ThreadCount() == count; }, limit);
}

}  // namespace korvane::channeltest

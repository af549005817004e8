#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/LocalAddressTable.h"
#include "platform/linux/PacketInfo.h"
#include "tests/channel/ChannelLab.h"

// The parts of ChannelLab that use the system's own sockets and thread list.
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

struct Capture::State {
    int fd = -1;
};

Capture::Capture(std::uint16_t port) : m_state(std::make_unique<State>()) {
    int& fd = m_state->fd;
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    const int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        fd = -1;
    }
}

Capture::~Capture() {
    if (m_state->fd >= 0) close(m_state->fd);
}

bool Capture::Valid() const {
    return m_state->fd >= 0;
}

std::vector<Captured> Capture::Drain(std::chrono::milliseconds quiet) {
    std::vector<Captured> out;
    const int fd = m_state->fd;
    if (fd < 0) return out;
    for (;;) {
        pollfd watched{fd, POLLIN, 0};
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
        const ssize_t n = recvmsg(fd, &message, 0);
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

HeldPort::HeldPort(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_socket = fd;
    if (fd < 0) return;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    m_held = bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
}

HeldPort::~HeldPort() {
    if (m_socket >= 0) close(static_cast<int>(m_socket));
}

StreamListener::StreamListener(const std::string& address) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_socket = fd;
    if (fd < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    socklen_t length = sizeof local;
    m_ok = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 && listen(fd, 8) == 0 &&
           getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    m_port = ntohs(local.sin_port);
}

StreamListener::~StreamListener() {
    if (m_socket >= 0) close(static_cast<int>(m_socket));
}

int StreamListener::Connections() const {
    int count = 0;
    while (m_socket >= 0) {
        const int fd = accept(static_cast<int>(m_socket), nullptr, nullptr);
        if (fd < 0) break;
        close(fd);
        ++count;
    }
    return count;
}

std::optional<std::string> StreamExchange(const std::string& ip, std::uint16_t port,
                                          const std::string& request, std::chrono::milliseconds limit) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    const timeval bound{static_cast<time_t>(seconds.count()),
                        static_cast<suseconds_t>(std::chrono::microseconds(limit - seconds).count())};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return std::nullopt;
    }
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buffer[8192];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return all;
}

int GrantedReceiveBuffer(int requested) {
    long rmemMax = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> rmemMax;
    return static_cast<int>(2 * std::min<long>(requested, rmemMax));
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

}  // namespace korvane::channeltest

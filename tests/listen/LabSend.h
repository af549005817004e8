#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Sends datagrams from segment 0's namespace of the lab, each from a chosen source port, as a
// camera there would: a child process enters the namespace, sends them in order, and ends.
namespace korvane::listentest {

struct Outgoing {
    std::uint16_t sourcePort;
    std::string destination;
    std::uint16_t destinationPort;
    std::vector<std::uint8_t> bytes;
};

// Runs `send` in a child that has entered segment `segment`'s namespace; true when it returned 0.
template <class Send>
bool InSegment(int segment, Send send) {
    const char* ns = std::getenv(("KORVANE_LAB_SEG" + std::to_string(segment) + "_NETNS").c_str());
    if (!ns) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const int nsfd = open(ns, O_RDONLY | O_CLOEXEC);
        if (nsfd < 0 || setns(nsfd, CLONE_NEWNET) != 0) _exit(1);
        _exit(send());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool SendFromSegment(int segment, const std::vector<Outgoing>& datagrams) {
    return InSegment(segment, [&datagrams] {
        for (const Outgoing& d : datagrams) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(d.sourcePort);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return 2;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(d.destinationPort);
            inet_pton(AF_INET, d.destination.c_str(), &to.sin_addr);
            if (sendto(fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to) < 0) {
                return 3;
            }
            close(fd);
        }
        return 0;
    });
}

inline bool SendFromSegment0(const std::vector<Outgoing>& datagrams) {
    return SendFromSegment(0, datagrams);
}

// An IPv4 UDP packet as a forger on the segment would build it: `headerWords` 32-bit words of IP
// header (past 5 filled with NOP options), flags and fragment offset as given, a correct header
// checksum and the UDP checksum `checksum` says. `version` and `protocol` make it something else.
enum class UdpChecksum { None, Sound, Wrong };

struct CraftedPacket {
    std::string source = "192.168.1.250";
    std::string destination;
    std::uint16_t sourcePort = 8600;
    std::uint16_t destinationPort = 0;
    std::vector<std::uint8_t> payload;
    std::uint8_t headerWords = 5;
    std::uint16_t fragment = 0;
    std::uint8_t version = 4;
    std::uint8_t protocol = IPPROTO_UDP;
    UdpChecksum checksum = UdpChecksum::None;
};

// The ones' complement sum of the `length` bytes at `at` as big-endian 16-bit words, added to `sum`.
inline std::uint32_t OnesComplementSum(const std::uint8_t* at, std::size_t length, std::uint32_t sum = 0) {
    for (std::size_t i = 0; i < length; ++i) sum += i % 2 ? at[i] : static_cast<std::uint32_t>(at[i]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return sum;
}

inline std::vector<std::uint8_t> Ipv4UdpPacket(const CraftedPacket& c) {
    const std::size_t header = (c.headerWords < 5 ? 5 : c.headerWords) * 4u;
    std::vector<std::uint8_t> p(header + 8 + c.payload.size(), 0);
    const auto put16 = [](std::uint8_t* at, std::size_t value) {
        at[0] = static_cast<std::uint8_t>(value >> 8);
        at[1] = static_cast<std::uint8_t>(value);
    };
    p[0] = static_cast<std::uint8_t>(c.version << 4 | c.headerWords);
    put16(&p[2], p.size());
    put16(&p[6], c.fragment);
    p[8] = 64;
    p[9] = c.protocol;
    inet_pton(AF_INET, c.source.c_str(), &p[12]);
    inet_pton(AF_INET, c.destination.c_str(), &p[16]);
    for (std::size_t i = 20; i < header; ++i) p[i] = 1;
    put16(&p[10], ~OnesComplementSum(p.data(), header) & 0xFFFF);
    std::uint8_t* udp = p.data() + header;
    put16(udp, c.sourcePort);
    put16(udp + 2, c.destinationPort);
    put16(udp + 4, 8 + c.payload.size());
    std::copy(c.payload.begin(), c.payload.end(), udp + 8);
    if (c.checksum != UdpChecksum::None) {
        // RFC 768: over the source and destination addresses, protocol, UDP length and the datagram.
        const std::uint8_t pseudo[] = {0, IPPROTO_UDP, udp[4], udp[5]};
        std::uint32_t sum = OnesComplementSum(&p[12], 8);
        sum = OnesComplementSum(pseudo, sizeof pseudo, sum);
        sum = OnesComplementSum(udp, 8 + c.payload.size(), sum);
        std::uint32_t field = ~sum & 0xFFFF;
        if (field == 0) field = 0xFFFF;
        if (c.checksum == UdpChecksum::Wrong) field ^= 0x0100;
        put16(udp + 6, field);
    }
    return p;
}

// The link-layer address of interface `name` in our namespace.
inline bool MacOf(const char* name, std::uint8_t (&mac)[6]) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    const bool got = fd >= 0 && ioctl(fd, SIOCGIFHWADDR, &request) == 0;
    if (fd >= 0) close(fd);
    if (got) std::memcpy(mac, request.ifr_hwaddr.sa_data, sizeof mac);
    return got;
}

// An IPv4 packet and the link-layer address it goes to.
struct Frame {
    std::vector<std::uint8_t> packet;
    std::uint8_t mac[6];
};

// Sends each IPv4 packet as it is (header and all, nothing checked or mended by the kernel) from
// segment 0's cv0 to its link-layer address, as a forger on the segment could.
inline bool SendFramesFromSegment0(const std::vector<Frame>& frames) {
    return InSegment(0, [&] {
        const int fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (fd < 0) return 2;
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(ETH_P_IP);
        to.sll_ifindex = static_cast<int>(if_nametoindex("cv0"));
        to.sll_halen = 6;
        for (const Frame& frame : frames) {
            std::copy(std::begin(frame.mac), std::end(frame.mac), to.sll_addr);
            if (sendto(fd, frame.packet.data(), frame.packet.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
                return 3;
        }
        close(fd);
        return 0;
    });
}

inline bool SendPacketsFromSegment0(const std::vector<std::vector<std::uint8_t>>& packets,
                                    const std::uint8_t (&mac)[6]) {
    std::vector<Frame> frames;
    for (const auto& packet : packets) {
        frames.push_back({packet, {}});
        std::copy(std::begin(mac), std::end(mac), frames.back().mac);
    }
    return SendFramesFromSegment0(frames);
}

}  // namespace korvane::listentest

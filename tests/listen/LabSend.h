#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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

// Sends each IPv4 packet as it is (header and all, nothing checked or mended by the kernel) from
// segment 0's cv0 to the link-layer address `mac`, as a forger on the segment could.
inline bool SendPacketsFromSegment0(const std::vector<std::vector<std::uint8_t>>& packets,
                                    const std::uint8_t (&mac)[6]) {
    return InSegment(0, [&] {
        const int fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (fd < 0) return 2;
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(ETH_P_IP);
        to.sll_ifindex = static_cast<int>(if_nametoindex("cv0"));
        to.sll_halen = 6;
        for (int i = 0; i < 6; ++i) to.sll_addr[i] = mac[i];
        for (const auto& packet : packets) {
            if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to) < 0)
                return 3;
        }
        close(fd);
        return 0;
    });
}

}  // namespace korvane::listentest

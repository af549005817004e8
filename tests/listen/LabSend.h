#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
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

inline bool SendFromSegment0(const std::vector<Outgoing>& datagrams) {
    const char* ns = std::getenv("KORVANE_LAB_SEG0_NETNS");
    if (!ns) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const int nsfd = open(ns, O_RDONLY | O_CLOEXEC);
        if (nsfd < 0 || setns(nsfd, CLONE_NEWNET) != 0) _exit(1);
        for (const Outgoing& d : datagrams) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(d.sourcePort);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) _exit(2);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(d.destinationPort);
            inet_pton(AF_INET, d.destination.c_str(), &to.sin_addr);
            if (sendto(fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to) < 0) {
                _exit(3);
            }
            close(fd);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace korvane::listentest

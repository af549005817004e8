#include "platform/linux/PacketInfo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace korvane::platform {

std::optional<std::size_t> ReceiveWithArrival(int fd, std::uint8_t* buffer, std::size_t capacity, int flags,
                                              DatagramArrival* arrival, int* error) {
    sockaddr_in sender{};
    iovec part{buffer, capacity};
    alignas(cmsghdr) unsigned char control[256];
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &message, flags);
    if (n < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    DatagramArrival seen;
    seen.source = ntohl(sender.sin_addr.s_addr);
    seen.sourcePort = ntohs(sender.sin_port);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            seen.interfaceIndex = info.ipi_ifindex;
            seen.destination = ntohl(info.ipi_addr.s_addr);
        }
    }
    if (arrival) *arrival = seen;
    return static_cast<std::size_t>(n);
}

int SendThrough(int fd, std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                std::size_t length, std::uint32_t source, int interfaceIndex) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(address);
    destination.sin_port = htons(port);

    iovec part{const_cast<std::uint8_t*>(data), length};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // On a socket bound to every address, only this names the interface a broadcast leaves through.
    if (source != 0 || interfaceIndex != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = interfaceIndex;
        info.ipi_spec_dst.s_addr = htonl(source);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }

    for (;;) {
        if (sendmsg(fd, &message, MSG_NOSIGNAL) >= 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace korvane::platform

#include "platform/MulticastSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/Descriptor.h"

namespace korvane::platform {

std::unique_ptr<MulticastSocket> MulticastSocket::Create(std::uint32_t localAddress, std::uint16_t port,
                                                         int receiveBuffer, const char** failedCall,
                                                         int* error) {
    const auto fail = [&](const char* call, int number) -> std::unique_ptr<MulticastSocket> {
        if (failedCall) *failedCall = call;
        if (error) *error = number;
        return nullptr;
    };
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("socket", errno);
    std::unique_ptr<MulticastSocket> made(new MulticastSocket(fd));
    // A smaller buffer than asked for still works; the account shows what was granted.
    SetIntOption(fd, SOL_SOCKET, SO_RCVBUF, receiveBuffer);
    in_addr interface {};
    interface.s_addr = htonl(localAddress);
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0)
        return fail("setsockopt(IP_MULTICAST_IF)", errno);
    if (const int e = SetIntOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, 1))
        return fail("setsockopt(IP_MULTICAST_TTL)", e);
    if (const int e = SetIntOption(fd, IPPROTO_IP, IP_MULTICAST_LOOP, 0))
        return fail("setsockopt(IP_MULTICAST_LOOP)", e);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(localAddress);
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return fail("bind", errno);
    return made;
}

std::vector<std::unique_ptr<MulticastSocket>> MulticastSocket::OpenReceivers(int wanted, int receiveBuffer) {
    std::vector<std::unique_ptr<MulticastSocket>> receivers;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (wanted < 1 || getsockname(Fd(m_handle), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        SetIntOption(Fd(m_handle), SOL_SOCKET, SO_REUSEPORT, 1) != 0)
        return receivers;
    for (int member = 0; member < wanted; ++member) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        std::unique_ptr<MulticastSocket> made(new MulticastSocket(fd));
        if (SetIntOption(fd, SOL_SOCKET, SO_REUSEPORT, 1) != 0) break;
        SetIntOption(fd, SOL_SOCKET, SO_RCVBUF, receiveBuffer);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) break;
        receivers.push_back(std::move(made));
    }
    return receivers;
}

MulticastSocket::~MulticastSocket() {
    close(Fd(m_handle));
}

std::uint16_t MulticastSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(Fd(m_handle), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

int MulticastSocket::ReceiveBufferSize() const {
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(Fd(m_handle), SOL_SOCKET, SO_RCVBUF, &value, &length) == 0 ? value : 0;
}

int MulticastSocket::SendTo(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                            std::size_t length) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    for (;;) {
        if (sendto(Fd(m_handle), data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0)
            return 0;
        if (errno != EINTR) return errno;
    }
}

std::optional<MulticastSocket::Datagram> MulticastSocket::Receive(std::uint8_t* buffer, std::size_t capacity,
                                                                  int* error) {
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    for (;;) {
        const ssize_t n = recvfrom(Fd(m_handle), buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n >= 0) {
            Datagram d;
            d.length = static_cast<std::size_t>(n) < capacity ? static_cast<std::size_t>(n) : capacity;
            d.source = ntohl(sender.sin_addr.s_addr);
            d.sourcePort = ntohs(sender.sin_port);
            return d;
        }
        if (errno == EINTR) continue;
        if (error) *error = errno;
        return std::nullopt;
    }
}

MulticastSocket::WaitResult MulticastSocket::WaitAny(std::span<MulticastSocket* const> sockets,
                                                     std::span<bool> readable, const WakeSignal& wake,
                                                     const WakeSignal& kick, int timeoutMs) {
    std::vector<pollfd> watched;
    watched.push_back({Fd(wake.Handle()), POLLIN, 0});
    watched.push_back({Fd(kick.Handle()), POLLIN, 0});
    for (MulticastSocket* socket : sockets)
        watched.push_back({socket ? Fd(socket->m_handle) : -1, POLLIN, 0});
    for (;;) {
        const int n = poll(watched.data(), watched.size(), timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return WaitResult::Failed;
        if (n == 0) return WaitResult::TimedOut;
        if (watched[0].revents) return WaitResult::Woken;
        bool any = false;
        for (std::size_t i = 0; i < sockets.size() && i < readable.size(); ++i) {
            readable[i] = watched[i + 2].revents != 0;
            any = any || readable[i];
        }
        if (any) return WaitResult::Readable;
        return WaitResult::Kicked;
    }
}

}  // namespace korvane::platform

#include "platform/MulticastSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/windows/Winsock.h"

namespace korvane::platform {

std::unique_ptr<MulticastSocket> MulticastSocket::Create(std::uint32_t localAddress, std::uint16_t port,
                                                         int receiveBuffer, const char** failedCall,
                                                         int* error) {
    const auto fail = [&](const char* call, int number) -> std::unique_ptr<MulticastSocket> {
        if (failedCall) *failedCall = call;
        if (error) *error = number;
        return nullptr;
    };
    int failure = 0;
    const SOCKET s = OpenUdpSocket(&failure);
    if (s == INVALID_SOCKET) return fail("socket", failure);
    std::unique_ptr<MulticastSocket> made(new MulticastSocket(static_cast<NativeHandle>(s)));
    SetIntOption(s, SOL_SOCKET, SO_RCVBUF, receiveBuffer);
    // By address: an interface index is refused here (WSAEINVAL) where Windows would take one.
    in_addr interface {};
    interface.s_addr = htonl(localAddress);
    if (setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&interface),
                   sizeof interface) != 0)
        return fail("setsockopt(IP_MULTICAST_IF)", WSAGetLastError());
    if (const int e = SetIntOption(s, IPPROTO_IP, IP_MULTICAST_TTL, 1))
        return fail("setsockopt(IP_MULTICAST_TTL)", e);
    if (const int e = SetIntOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, 0))
        return fail("setsockopt(IP_MULTICAST_LOOP)", e);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(localAddress);
    local.sin_port = htons(port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return fail("bind", WSAGetLastError());
    return made;
}

std::vector<std::unique_ptr<MulticastSocket>> MulticastSocket::OpenReceivers(int, int) {
    return {};
}

MulticastSocket::~MulticastSocket() {
    closesocket(Sock(m_handle));
}

std::uint16_t MulticastSocket::LocalPort() const {
    return LocalPortOf(Sock(m_handle));
}

int MulticastSocket::ReceiveBufferSize() const {
    return ReceiveBufferOf(Sock(m_handle));
}

int MulticastSocket::SendTo(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                            std::size_t length) {
    return SendDatagram(Sock(m_handle), address, port, data, length);
}

std::optional<MulticastSocket::Datagram> MulticastSocket::Receive(std::uint8_t* buffer, std::size_t capacity,
                                                                  int* error) {
    sockaddr_in sender{};
    const long long n =
        ReceiveDatagram(Sock(m_handle), reinterpret_cast<char*>(buffer), capacity, &sender, error);
    if (n < 0) return std::nullopt;
    Datagram d;
    d.length = static_cast<std::size_t>(n);
    d.source = ntohl(sender.sin_addr.s_addr);
    d.sourcePort = ntohs(sender.sin_port);
    return d;
}

MulticastSocket::WaitResult MulticastSocket::WaitAny(std::span<MulticastSocket* const> sockets,
                                                     std::span<bool> readable, const WakeSignal& wake,
                                                     const WakeSignal& kick, int timeoutMs) {
    const HANDLE wakeEvent = reinterpret_cast<HANDLE>(wake.Handle());
    const HANDLE kickEvent = reinterpret_cast<HANDLE>(kick.Handle());
    for (;;) {
        WSAEVENT any = WSACreateEvent();
        if (any == WSA_INVALID_EVENT) return WaitResult::Failed;
        for (MulticastSocket* socket : sockets) {
            if (socket) WSAEventSelect(Sock(socket->m_handle), any, FD_READ);
        }
        HANDLE handles[3] = {wakeEvent, kickEvent, any};
        const DWORD waited = WaitForMultipleObjects(3, handles, FALSE,
                                                    timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        for (MulticastSocket* socket : sockets) {
            if (socket) WSAEventSelect(Sock(socket->m_handle), nullptr, 0);
        }
        WSACloseEvent(any);
        if (waited == WAIT_TIMEOUT) return WaitResult::TimedOut;
        if (waited > WAIT_OBJECT_0 + 2) return WaitResult::Failed;
        if (WaitForSingleObject(wakeEvent, 0) == WAIT_OBJECT_0) return WaitResult::Woken;
        std::vector<WSAPOLLFD> watched;
        for (MulticastSocket* socket : sockets)
            watched.push_back({socket ? Sock(socket->m_handle) : INVALID_SOCKET, POLLRDNORM, 0});
        bool anyReadable = false;
        if (!watched.empty() && WSAPoll(watched.data(), static_cast<ULONG>(watched.size()), 0) > 0) {
            for (std::size_t i = 0; i < sockets.size() && i < readable.size(); ++i) {
                readable[i] = (watched[i].revents & POLLRDNORM) != 0;
                anyReadable = anyReadable || readable[i];
            }
        }
        if (anyReadable) return WaitResult::Readable;
        if (WaitForSingleObject(kickEvent, 0) == WAIT_OBJECT_0) return WaitResult::Kicked;
        // The event of a datagram that another thread read meanwhile.
    }
}

}  // namespace korvane::platform

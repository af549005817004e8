#include "platform/BroadcastSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/windows/Winsock.h"

namespace korvane::platform {

std::unique_ptr<BroadcastSocket> BroadcastSocket::Create(int* error) {
    const SOCKET s = OpenUdpSocket(error);
    if (s == INVALID_SOCKET) return nullptr;
    return std::unique_ptr<BroadcastSocket>(new BroadcastSocket(static_cast<NativeHandle>(s)));
}

BroadcastSocket::~BroadcastSocket() {
    closesocket(Sock(m_handle));
}

int BroadcastSocket::AllowBroadcast() {
    return SetIntOption(Sock(m_handle), SOL_SOCKET, SO_BROADCAST, 1);
}

// Windows has no groups of sockets sharing a port; its receive buffer has no system cap instead.
std::vector<std::unique_ptr<BroadcastSocket>> BroadcastSocket::OpenReceivers(int, int) {
    return {};
}

int BroadcastSocket::SetSendBufferSize(int bytes) {
    return SetIntOption(Sock(m_handle), SOL_SOCKET, SO_SNDBUF, bytes);
}

int BroadcastSocket::SetReceiveBufferSize(int bytes) {
    return SetIntOption(Sock(m_handle), SOL_SOCKET, SO_RCVBUF, bytes);
}

int BroadcastSocket::ReceiveBufferSize() const {
    return ReceiveBufferOf(Sock(m_handle));
}

// Bound to the outgoing address where one was set: Windows sends a limited broadcast out of the
// interface of the address the socket is bound to, and such a socket still receives the limited
// broadcasts that replies from a foreign subnet are.
int BroadcastSocket::BindAnyAddress(std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(m_source != 0 ? m_source : INADDR_ANY);
    local.sin_port = htons(port);
    return bind(Sock(m_handle), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0
               ? 0
               : WSAGetLastError();
}

std::uint16_t BroadcastSocket::LocalPort() const {
    return LocalPortOf(Sock(m_handle));
}

void BroadcastSocket::SetOutgoing(std::uint32_t sourceAddress, std::uint32_t interfaceIndex) {
    m_source = sourceAddress;
    m_interfaceIndex = interfaceIndex;
    // IPv4 wants the index in network order here.
    if (interfaceIndex != 0)
        SetIntOption(Sock(m_handle), IPPROTO_IP, IP_UNICAST_IF, static_cast<int>(htonl(interfaceIndex)));
}

int BroadcastSocket::SendTo(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                            std::size_t length) {
    return SendDatagram(Sock(m_handle), address, port, data, length);
}

BroadcastSocket::WaitResult BroadcastSocket::Wait(const WakeSignal& wake) {
    switch (WaitReadable(Sock(m_handle), reinterpret_cast<HANDLE>(wake.Handle()), nullptr, -1)) {
        case SocketWait::Readable:
            return WaitResult::Readable;
        case SocketWait::Event:
            return WaitResult::Woken;
        default:
            return WaitResult::Failed;
    }
}

std::optional<std::size_t> BroadcastSocket::Receive(std::uint8_t* buffer, std::size_t capacity, int* error) {
    const long long n =
        ReceiveDatagram(Sock(m_handle), reinterpret_cast<char*>(buffer), capacity, nullptr, error);
    if (n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

std::size_t BroadcastSocket::ReceiveMany(std::uint8_t* buffers, std::size_t capacity, std::size_t* lengths,
                                         std::size_t count, int* error) {
    std::size_t got = 0;
    int failure = 0;
    while (got < count) {
        const long long n = ReceiveDatagram(Sock(m_handle), reinterpret_cast<char*>(buffers + got * capacity),
                                            capacity, nullptr, &failure);
        if (n < 0) break;
        lengths[got++] = static_cast<std::size_t>(n);
    }
    if (got == 0 && error) *error = failure;
    return got;
}

}  // namespace korvane::platform

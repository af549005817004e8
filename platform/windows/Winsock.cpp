#include "platform/windows/Winsock.h"

#include <mswsock.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <mutex>

namespace korvane::platform {

bool StartWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

int SetIntOption(SOCKET socket, int level, int name, int value) {
    return setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0
               ? 0
               : WSAGetLastError();
}

SOCKET OpenUdpSocket(int* error) {
    if (!StartWinsock()) {
        if (error) *error = WSANOTINITIALISED;
        return INVALID_SOCKET;
    }
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        if (error) *error = WSAGetLastError();
        return s;
    }
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // Without this an ICMP port-unreachable for one datagram fails a later recvfrom.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    // No other program may bind our port on a more specific address and take our replies.
    SetIntOption(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
    return s;
}

std::uint16_t LocalPortOf(SOCKET socket) {
    sockaddr_in local{};
    int length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

int ReceiveBufferOf(SOCKET socket) {
    int value = 0;
    int length = sizeof value;
    return getsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&value), &length) == 0 ? value
                                                                                                    : 0;
}

SocketWait WaitReadable(SOCKET socket, HANDLE event, HANDLE kick, int timeoutMs) {
    WSAEVENT readable = WSACreateEvent();
    if (readable == WSA_INVALID_EVENT) return SocketWait::Failed;
    // Associating the event reports data already waiting at once.
    if (WSAEventSelect(socket, readable, FD_READ | FD_CLOSE) != 0) {
        WSACloseEvent(readable);
        return SocketWait::Failed;
    }
    HANDLE handles[3];
    DWORD count = 0;
    if (event) handles[count++] = event;
    if (kick) handles[count++] = kick;
    handles[count++] = readable;
    const DWORD waited = WaitForMultipleObjects(count, handles, FALSE,
                                                timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    WSAEventSelect(socket, nullptr, 0);
    WSACloseEvent(readable);
    if (waited == WAIT_TIMEOUT) return SocketWait::TimedOut;
    if (waited >= WAIT_OBJECT_0 + count) return SocketWait::Failed;
    const HANDLE which = handles[waited - WAIT_OBJECT_0];
    if (which == event) return SocketWait::Event;
    if (which == kick) return SocketWait::Kick;
    return SocketWait::Readable;
}

long long ReceiveDatagram(SOCKET socket, char* buffer, std::size_t capacity, sockaddr_in* sender,
                          int* error) {
    const int room = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    for (;;) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = recvfrom(socket, buffer, room, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        int failure = n == SOCKET_ERROR ? WSAGetLastError() : 0;
        // A longer datagram fills the buffer and is reported so; the Linux build cuts it silently too.
        if (n == SOCKET_ERROR && failure == WSAEMSGSIZE) {
            if (sender) *sender = from;
            return room;
        }
        if (n != SOCKET_ERROR) {
            if (sender) *sender = from;
            return n;
        }
        if (failure == WSAECONNRESET || failure == WSAENETRESET || failure == WSAEINTR) continue;
        if (error) *error = failure;
        return -1;
    }
}

int SendDatagram(SOCKET socket, std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                 std::size_t length) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    for (int attempt = 0;; ++attempt) {
        if (sendto(socket, reinterpret_cast<const char*>(data), static_cast<int>(length), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to) != SOCKET_ERROR)
            return 0;
        const int failure = WSAGetLastError();
        if (failure != WSAEWOULDBLOCK || attempt >= 20) return failure;
        WSAPOLLFD room{socket, POLLWRNORM, 0};
        WSAPoll(&room, 1, 50);
    }
}

}  // namespace korvane::platform

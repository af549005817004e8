#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

#include "platform/NativeHandle.h"

namespace korvane::platform {

// Winsock is started once per process, before the first socket; it stays up until the process ends.
bool StartWinsock();

inline SOCKET Sock(NativeHandle handle) {
    return static_cast<SOCKET>(handle);
}

// 0, or the WSA error of the failed setsockopt.
int SetIntOption(SOCKET socket, int level, int name, int value);

// A UDP socket for our searches: non-blocking (every receive here is one that does not wait),
// bound to nothing yet, not inherited by children, and an ICMP port-unreachable reported by
// Windows as WSAECONNRESET never ends a receive loop. INVALID_SOCKET with the error in *error.
SOCKET OpenUdpSocket(int* error);

// Waits until `socket` can be read, or `event` (a WakeSignal's handle, when given) or `kick` is
// set, or `timeoutMs` passed (-1: no limit).
enum class SocketWait { Readable, Event, Kick, TimedOut, Failed };
SocketWait WaitReadable(SOCKET socket, HANDLE event, HANDLE kick, int timeoutMs);

// The port the socket is bound to (0 when it is not), and the receive buffer the system granted.
std::uint16_t LocalPortOf(SOCKET socket);
int ReceiveBufferOf(SOCKET socket);

// One datagram without waiting, cut to `capacity`; -1 with *error set when nothing was read.
// A reset reported for an earlier datagram is skipped.
long long ReceiveDatagram(SOCKET socket, char* buffer, std::size_t capacity, sockaddr_in* sender, int* error);

// Sends one datagram, waiting a little for room where the send buffer is full. 0, or the WSA error.
// To address:port in host order.
int SendDatagram(SOCKET socket, std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                 std::size_t length);

}  // namespace korvane::platform

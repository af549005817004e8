#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace korvane::platform {

// Wakes every thread that waits in BroadcastSocket::Wait with it; stays set once raised.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    bool Valid() const { return m_fd >= 0; }
    void Raise();
    void Reset();
    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
};

// A UDP socket that may broadcast. It listens on every local address at its port, so that it also
// receives broadcast replies, and sends each datagram out through one chosen interface with one
// chosen source address. Error results are the platform's error numbers.
class BroadcastSocket {
public:
    // nullptr with the error number in *error when no socket can be had.
    static std::unique_ptr<BroadcastSocket> Create(int* error);
    ~BroadcastSocket();
    BroadcastSocket(const BroadcastSocket&) = delete;
    BroadcastSocket& operator=(const BroadcastSocket&) = delete;

    int AllowBroadcast();
    // SO_REUSEPORT: further sockets of the same user that ask for it too may bind the same port, and
    // the kernel spreads unicast datagrams over them by a hash of the sender's address and port. Set
    // after the first socket's own bind, that bind still fails on a port someone else holds.
    int AllowPortSharing();
    // On a socket of a port-sharing group of `members` sockets, all joined: a unicast datagram goes
    // to the socket picked by a hash of its sender's address alone, so that each sender's datagrams
    // keep their order on one socket. Without it the kernel hashes address and port.
    int SpreadBySenderAddress(int members);
    // On socket `share` of such a group of `shares`: a datagram not addressed to this host alone (a
    // broadcast, which the kernel gives every socket of the group) is taken only when the same hash
    // of its sender's address picks this socket, so each broadcast reply lands on one socket of the
    // group as a unicast one does, and the group's buffers add up for broadcasts too.
    int TakeBroadcastShare(int share, int shares);
    int SetSendBufferSize(int bytes);
    int SetReceiveBufferSize(int bytes);
    // The receive buffer size the system granted.
    int ReceiveBufferSize() const;
    int BindAnyAddress(std::uint16_t port);
    std::uint16_t LocalPort() const;
    // The socket's descriptor, for passing it to the capture helper; it stays ours.
    int Handle() const { return m_fd; }

    // Address in host order; an interface index of 0 leaves the choice of interface to the system.
    void SetOutgoing(std::uint32_t sourceAddress, std::uint32_t interfaceIndex);
    int SendTo(std::uint32_t address, std::uint16_t port, const std::uint8_t* data, std::size_t length);

    enum class WaitResult { Readable, Woken, Failed };
    WaitResult Wait(const WakeSignal& wake);
    // One datagram; nullopt with *error set when nothing could be read (EAGAIN: nothing there).
    std::optional<std::size_t> Receive(std::uint8_t* buffer, std::size_t capacity, int* error);
    // Up to `count` datagrams in one call, without waiting: datagram i into the `capacity` bytes at
    // buffers + i * capacity (cut there when longer), its length in lengths[i]. The number read; 0
    // with *error set when nothing could be read (EAGAIN: nothing there).
    std::size_t ReceiveMany(std::uint8_t* buffers, std::size_t capacity, std::size_t* lengths,
                            std::size_t count, int* error);

private:
    explicit BroadcastSocket(int fd) : m_fd(fd) {}
    int m_fd;
    std::uint32_t m_source = 0;
    std::uint32_t m_interfaceIndex = 0;
};

}  // namespace korvane::platform

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/NativeHandle.h"
#include "platform/WakeSignal.h"

namespace korvane::platform {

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
    int SetSendBufferSize(int bytes);
    int SetReceiveBufferSize(int bytes);
    // The receive buffer size the system granted.
    int ReceiveBufferSize() const;
    // On every local address; where a socket bound to a unicast address still receives limited
    // broadcasts (Windows), on the outgoing address when SetOutgoing named one before.
    int BindAnyAddress(std::uint16_t port);
    std::uint16_t LocalPort() const;
    // Further sockets that receive at this bound socket's port beside it, at most `wanted`, each
    // asking for `receiveBuffer` bytes. The system spreads the datagrams that arrive over the group
    // (each sender's on one socket, in order; a broadcast on one socket too), so that their buffers
    // add up; they only receive. A port held by anyone else still failed this socket's own bind.
    // Empty where the platform has no such groups; a socket that cannot join is left out.
    std::vector<std::unique_ptr<BroadcastSocket>> OpenReceivers(int wanted, int receiveBuffer);
    // For passing the socket to the capture helper; it stays ours.
    NativeHandle Handle() const { return m_handle; }

    // Address in host order; an interface index of 0 leaves the choice of interface to the system.
    void SetOutgoing(std::uint32_t sourceAddress, std::uint32_t interfaceIndex);
    int SendTo(std::uint32_t address, std::uint16_t port, const std::uint8_t* data, std::size_t length);

    enum class WaitResult { Readable, Woken, Failed };
    WaitResult Wait(const WakeSignal& wake);
    // One datagram; nullopt with *error set when nothing could be read (ErrorKind::WouldBlock: nothing
    // there).
    std::optional<std::size_t> Receive(std::uint8_t* buffer, std::size_t capacity, int* error);
    // Up to `count` datagrams in one call, without waiting: datagram i into the `capacity` bytes at
    // buffers + i * capacity (cut there when longer), its length in lengths[i]. The number read; 0
    // with *error set when nothing could be read (WouldBlock: nothing there).
    std::size_t ReceiveMany(std::uint8_t* buffers, std::size_t capacity, std::size_t* lengths,
                            std::size_t count, int* error);

private:
    explicit BroadcastSocket(NativeHandle handle) : m_handle(handle) {}
    NativeHandle m_handle;
    std::uint32_t m_source = 0;
    std::uint32_t m_interfaceIndex = 0;
};

}  // namespace korvane::platform

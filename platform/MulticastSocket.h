#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/NativeHandle.h"
#include "platform/WakeSignal.h"

namespace korvane::platform {

// A UDP socket bound to one local address that sends to a multicast group out of that address's
// interface only (TTL 1, no loop back to this computer) and receives the unicast answers. Error
// results are the platform's error numbers. One thread sends while another receives.
class MulticastSocket {
public:
    // nullptr with the failing call and its error number when no socket can be had.
    static std::unique_ptr<MulticastSocket> Create(std::uint32_t localAddress, std::uint16_t port,
                                                   int receiveBuffer, const char** failedCall, int* error);
    ~MulticastSocket();
    MulticastSocket(const MulticastSocket&) = delete;
    MulticastSocket& operator=(const MulticastSocket&) = delete;

    std::uint16_t LocalPort() const;
    // Further sockets bound to this socket's address and port that only receive, at most `wanted`:
    // the system gives each sender's datagrams to one socket of the group, so that their buffers
    // add up. A port held by anyone else still failed this socket's own bind. Empty where the
    // platform has no such groups; a socket that cannot join is left out.
    std::vector<std::unique_ptr<MulticastSocket>> OpenReceivers(int wanted, int receiveBuffer);
    // For the capture helper to inherit; the socket keeps it.
    NativeHandle Handle() const { return m_handle; }
    int ReceiveBufferSize() const;
    int SendTo(std::uint32_t address, std::uint16_t port, const std::uint8_t* data, std::size_t length);

    struct Datagram {
        std::size_t length = 0;    // cut to the capacity when longer
        std::uint32_t source = 0;  // host order
        std::uint16_t sourcePort = 0;
    };
    // One datagram without waiting; nullopt with *error set when nothing could be read (WouldBlock:
    // nothing there).
    std::optional<Datagram> Receive(std::uint8_t* buffer, std::size_t capacity, int* error);

    // Waits until one of `sockets` is readable (its entry in `readable` set), `wake` or `kick` is
    // raised, or `timeoutMs` passed (-1: no limit). False when the wait itself failed.
    enum class WaitResult { Readable, Woken, Kicked, TimedOut, Failed };
    static WaitResult WaitAny(std::span<MulticastSocket* const> sockets, std::span<bool> readable,
                              const WakeSignal& wake, const WakeSignal& kick, int timeoutMs);

private:
    explicit MulticastSocket(NativeHandle handle) : m_handle(handle) {}
    NativeHandle m_handle;
};

}  // namespace korvane::platform

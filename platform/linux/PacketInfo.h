#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvane::platform {

// On Linux descriptors: for the platform's own sockets and for the Linux-only tools and tests.

// How one datagram arrived, addresses in host order: its sender, the address it was sent to (a
// broadcast address among them) and the interface it came in on.
struct DatagramArrival {
    std::uint32_t source = 0;
    std::uint16_t sourcePort = 0;
    std::uint32_t destination = 0;
    int interfaceIndex = 0;
};

// One datagram from a UDP socket on which IP_PKTINFO is switched on; `flags` go to recvmsg as they
// are. Destination and interface stay 0 when the system does not report them. Nullopt with *error
// set when nothing could be read; an interrupted call is not repeated.
std::optional<std::size_t> ReceiveWithArrival(int fd, std::uint8_t* buffer, std::size_t capacity, int flags,
                                              DatagramArrival* arrival, int* error = nullptr);

// One datagram to address:port (host order) that leaves through the interface `interfaceIndex` with
// `source` as its source address; where both are 0 the system chooses both. 0, or the error number.
int SendThrough(int fd, std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                std::size_t length, std::uint32_t source, int interfaceIndex);

}  // namespace korvane::platform

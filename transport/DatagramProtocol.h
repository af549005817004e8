#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvane::transport {

// What a datagram protocol's validator hands on to the ReplyCallback.
struct AcceptedReply {
    std::uint16_t command;
    std::int32_t length;
    const std::uint8_t* payload;
};

// `buffer` is the whole zero-filled receive buffer, `received` the datagram's length.
using Validator = std::optional<AcceptedReply> (*)(const std::uint8_t* buffer, std::size_t received);

// A broadcast protocol as a search channel carries it; the protocol's own folder fills it in.
struct DatagramProtocol {
    // Where the searches and set requests go (the cameras' port).
    std::uint16_t destinationPort = 0;
    // With a fixed search-port base, slot k binds base + portOffset + k.
    int portOffset = 0;
    Validator validator = nullptr;
    friend bool operator==(const DatagramProtocol&, const DatagramProtocol&) = default;
};

}  // namespace korvane::transport

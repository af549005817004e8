#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "transport/HttpTransport.h"

namespace korvane::transport::onviftest {

constexpr std::uint32_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}

// Fills every buffer with 0, 1, 2, …: message identifiers, nonces and cnonces the tests can spell out.
inline void CountingRandom(std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
}

// What a test camera keeps of a request: its body copied out of the wiped buffer it came in.
struct SentRequest {
    std::string url;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};
inline SentRequest Kept(const HttpRequest& request) {
    return {request.url, request.contentType, request.headers, std::string(request.body.View())};
}

}  // namespace korvane::transport::onviftest

#pragma once

#include <cstdint>
#include <span>

namespace korvane::transport::onviftest {

constexpr std::uint32_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}

// Fills every buffer with 0, 1, 2, …: message identifiers, nonces and cnonces the tests can spell out.
inline void CountingRandom(std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
}

}  // namespace korvane::transport::onviftest

#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace korvane::platform {

// Fills its argument with random bytes; tests inject a fixed source. Any thread.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

// The kernel's random source (getrandom, else /dev/urandom); aborts if neither delivers, since a
// predictable nonce or message identifier would be worse than no request. Any thread.
void SystemRandom(std::span<std::uint8_t> out);

}  // namespace korvane::platform

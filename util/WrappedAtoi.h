#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::util {

// The number at the start of `text` as atoi reads it (leading white space, one sign, then digits up
// to the first non-digit; no digits: 0), modulo 2^32. Its low bits are atoi's wherever atoi is
// defined, and a longer run of digits wraps instead of overflowing.
std::uint32_t WrappedAtoi(std::string_view text);

}  // namespace korvane::util

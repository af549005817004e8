#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane::platform {

// The digests that camera logins need (HTTP Digest, WS-Security UsernameToken). Not for secrets
// at rest: MD5 and SHA-1 are here only because cameras ask for them. Any thread.
std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data);

std::span<const std::uint8_t> AsBytes(std::string_view text);
std::string LowerHex(std::span<const std::uint8_t> bytes);
std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace korvane::platform

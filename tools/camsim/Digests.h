#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::camsim {

// The hashes and the Base64 that HTTP Digest and WS-Security UsernameToken logins need.
std::string Md5Hex(std::string_view data);
std::string Sha256Hex(std::string_view data);
// The 20 raw bytes.
std::string Sha1(std::string_view data);
std::string Base64Encode(std::string_view data);
// Nullopt when the text is not Base64 (whitespace is not allowed).
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace korvane::camsim

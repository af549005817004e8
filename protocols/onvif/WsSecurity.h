#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane::onvif {

// WS-Security UsernameToken with a password digest, as ONVIF cameras check it. Any thread.
// Ours: one header element over Hashes, where a SOAP stack would bring a whole client along.

// Base64(SHA-1(nonce + created + password)).
std::string PasswordDigest(std::span<const std::uint8_t> nonce, std::string_view created,
                           std::string_view password);
// "YYYY-MM-DDThh:mm:ssZ" in UTC.
std::string FormatUtc(std::chrono::system_clock::time_point time);
// The complete <wsse:Security> header element for one request.
std::string UsernameTokenHeader(std::string_view user, std::string_view password,
                                std::span<const std::uint8_t> nonce, std::string_view created);

}  // namespace korvane::onvif

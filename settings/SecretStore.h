#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SecretStore.h"

namespace korvane::settings {

// The IP-match password, kept by the platform's secret store (platform::StoreSecret) and never in a
// file.
using platform::kSecretServiceTimeout;
using platform::SecretServiceAvailable;

// Stores the password; an empty one removes the stored password. False, and nothing changed, for a
// password that does not fit (kMaxCredentialBytes) or when the store does not take it.
bool StorePassword(std::string_view password, std::chrono::milliseconds timeout = kSecretServiceTimeout);

// The stored password, in wiped memory; nullopt when none is stored, it does not fit, or the store does not
// answer (the caller then uses the empty default).
std::optional<util::SecretText> LoadPassword(std::chrono::milliseconds timeout = kSecretServiceTimeout);

}  // namespace korvane::settings

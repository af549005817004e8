#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "util/SecretText.h"

namespace korvane::settings {

// The IP-match password, kept by the desktop's Secret Service and never in a file. Without a
// session bus (DBUS_SESSION_BUS_ADDRESS unset or empty) nothing is attempted, so no bus is ever
// launched; every call gives up after `timeout` (a locked keyring may wait on its unlock prompt).
inline constexpr std::chrono::milliseconds kSecretServiceTimeout{20000};

// Whether a Secret Service answers on the session bus.
bool SecretServiceAvailable(std::chrono::milliseconds timeout = kSecretServiceTimeout);

// Stores the password; an empty one removes the stored password. False, and nothing changed, for a
// password that does not fit (kMaxCredentialBytes) or when no Secret Service takes it.
bool StorePassword(std::string_view password, std::chrono::milliseconds timeout = kSecretServiceTimeout);

// The stored password, copied from the Secret Service's secure memory straight into wiped memory;
// nullopt when none is stored or no Secret Service answers (the caller then uses the empty default).
std::optional<util::SecretText> LoadPassword(std::chrono::milliseconds timeout = kSecretServiceTimeout);

}  // namespace korvane::settings

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "util/SecretText.h"

namespace korvane::platform {

// The desktop's keeper of secrets, holding the one IP-match password and never a file (Linux: the
// Secret Service on the session bus; without a session bus nothing is attempted, so no bus is ever
// launched). Every call gives up after `timeout`: a locked keyring may wait on its unlock prompt.
inline constexpr std::chrono::milliseconds kSecretServiceTimeout{20000};

// Whether the keeper answers.
bool SecretServiceAvailable(std::chrono::milliseconds timeout = kSecretServiceTimeout);
// Stores the password; an empty one removes it. False when the keeper does not take it.
bool StoreSecret(std::string_view password, std::chrono::milliseconds timeout = kSecretServiceTimeout);
// Copied from the keeper's own memory straight into wiped memory; nullopt when none is stored or the keeper
// does not answer.
std::optional<util::SecretText> LoadSecret(std::chrono::milliseconds timeout = kSecretServiceTimeout);

}  // namespace korvane::platform

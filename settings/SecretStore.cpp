#include "settings/SecretStore.h"

#include "settings/Settings.h"

namespace korvane::settings {

bool StorePassword(std::string_view password, std::chrono::milliseconds timeout) {
    return CredentialFits(password) && platform::StoreSecret(password, timeout);
}

std::optional<util::SecretText> LoadPassword(std::chrono::milliseconds timeout) {
    std::optional<util::SecretText> password = platform::LoadSecret(timeout);
    if (!password || !CredentialFits(password->View())) return std::nullopt;
    return password;
}

}  // namespace korvane::settings

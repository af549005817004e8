#include "platform/SecretStore.h"

#include <windows.h>

// After windows.h, whose types they use.
#include <wincred.h>

#include <cstring>

namespace korvane::platform {

namespace {

constexpr const wchar_t* kTarget = L"Korvane/IP match password";

}  // namespace

// Credential Manager answers at once; the timeouts are for keepers that may wait on a prompt.
bool SecretServiceAvailable(std::chrono::milliseconds) {
    return true;
}

bool StoreSecret(std::string_view password, std::chrono::milliseconds) {
    if (password.empty())
        return CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
    if (password.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) return false;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(kTarget);
    credential.CredentialBlobSize = static_cast<DWORD>(password.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(password.data()));
    // Kept for this user on this computer, never carried along with a roaming profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = const_cast<wchar_t*>(L"korvane");
    return CredWriteW(&credential, 0) != FALSE;
}

std::optional<util::SecretText> LoadSecret(std::chrono::milliseconds) {
    CREDENTIALW* credential = nullptr;
    if (!CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &credential) || !credential) return std::nullopt;
    std::optional<util::SecretText> secret;
    if (credential->CredentialBlobSize > 0)
        secret.emplace(std::string_view(reinterpret_cast<const char*>(credential->CredentialBlob),
                                        credential->CredentialBlobSize));
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return secret;
}

}  // namespace korvane::platform

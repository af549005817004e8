#include "platform/Hashes.h"

#include <windows.h>

// After windows.h, whose types they use.
#include <bcrypt.h>
#include <wincrypt.h>

#include <stdexcept>

namespace korvane::platform {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> Digest(const wchar_t* algorithm, const char* name,
                                   std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, N> out{};
    BCRYPT_ALG_HANDLE provider = nullptr;
    bool ok = BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0) == 0;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ok = ok && BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    // BCryptHashData counts in ULONG: pieces keep any length within it.
    for (std::size_t from = 0; ok && from < data.size(); from += 0x40000000) {
        const std::size_t n = std::min<std::size_t>(0x40000000, data.size() - from);
        ok = BCryptHashData(hash, const_cast<PUCHAR>(data.data() + from), static_cast<ULONG>(n), 0) == 0;
    }
    ok = ok && BCryptFinishHash(hash, out.data(), static_cast<ULONG>(N), 0) == 0;
    if (hash) BCryptDestroyHash(hash);
    if (provider) BCryptCloseAlgorithmProvider(provider, 0);
    if (!ok) throw std::runtime_error(std::string("BCrypt gave no ") + name + " digest");
    return out;
}

}  // namespace

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> data) {
    return Digest<16>(BCRYPT_MD5_ALGORITHM, "MD5", data);
}

std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> data) {
    return Digest<20>(BCRYPT_SHA1_ALGORITHM, "SHA-1", data);
}

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data) {
    return Digest<32>(BCRYPT_SHA256_ALGORITHM, "SHA-256", data);
}

std::string Base64(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;
    if (bytes.size() > 0x3FFFFFFF ||
        !CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, nullptr, &length))
        throw std::runtime_error("CryptBinaryToString gave no base64");
    std::string out(length, '\0');
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, out.data(), &length))
        throw std::runtime_error("CryptBinaryToString gave no base64");
    out.resize(length);
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

}  // namespace korvane::platform

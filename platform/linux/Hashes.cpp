#include "platform/Hashes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace korvane::platform {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> Digest(const EVP_MD* kind, const char* name, std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    // Fails only when the library cannot give the algorithm (a FIPS-only configuration refuses MD5).
    if (kind == nullptr || EVP_Digest(data.data(), data.size(), out.data(), &length, kind, nullptr) != 1 ||
        length != N) {
        throw std::runtime_error(std::string("libcrypto gave no ") + name + " digest");
    }
    return out;
}

}  // namespace

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> data) {
    return Digest<16>(EVP_md5(), "MD5", data);
}

std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> data) {
    return Digest<20>(EVP_sha1(), "SHA-1", data);
}

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data) {
    return Digest<32>(EVP_sha256(), "SHA-256", data);
}

std::string Base64(std::span<const std::uint8_t> bytes) {
    // EVP_EncodeBlock counts in int; pieces of whole 3-byte groups keep any length within it.
    constexpr std::size_t kPiece = 3 * 16384;
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');  // and the NUL it writes
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t from = 0; from < bytes.size(); from += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - from);
        at += EVP_EncodeBlock(at, bytes.data() + from, static_cast<int>(n));
    }
    out.pop_back();
    return out;
}

}  // namespace korvane::platform

/*
 * Computes hashes with OpenSSL's one-shot digest call and converts between bytes and Base64 by
 * hand. MD5 and SHA-256 come out as lowercase hex, SHA-1 as raw bytes that can be fed on to
 * Base64Encode. No state is kept between calls.
 */
#include "tools/camsim/Digests.h"

#include <openssl/evp.h>

#include <array>

namespace korvane::camsim {

namespace {

// The string is built with an explicit length because a digest may contain zero bytes. The length
// comes from the algorithm: 16 for MD5, 20 for SHA-1, 32 for SHA-256.
std::string Digest(const EVP_MD* kind, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &length, kind, nullptr);
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xAF would be negative and give an index outside
        // digits; as unsigned it gives "af".
        const auto b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// A character's position is its 6-bit value: the encoder indexes by it and the decoder searches
// for it.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Md5Hex(std::string_view data) {
    return Hex(Digest(EVP_md5(), data));
}

std::string Sha256Hex(std::string_view data) {
    return Hex(Digest(EVP_sha256(), data));
}

std::string Sha1(std::string_view data) {
    return Digest(EVP_sha1(), data);
}

std::string Base64Encode(std::string_view data) {
    std::string out;
    std::size_t i = 0;
    // Three bytes make one 24-bit number, read as four 6-bit values from the top: "Man" gives 19,
    // 22, 5, 46, which is "TWFu".
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16 |
                           static_cast<unsigned char>(data[i + 1]) << 8 |
                           static_cast<unsigned char>(data[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[v >> shift & 0x3F]);
    }
    // One byte left over gives two characters and "==", two give three and "=": "M" becomes
    // "TQ==", "Ma" becomes "TWE=".
    if (i < data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out.push_back(kAlphabet[v >> 18 & 0x3F]);
        out.push_back(kAlphabet[v >> 12 & 0x3F]);
        out.push_back(i + 1 < data.size() ? kAlphabet[v >> 6 & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

// Empty text decodes to an empty string, not to nullopt.
std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned v = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the final group; elsewhere '=' is not
            // found in the alphabet and the text is refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
                v <<= 6;
                continue;
            }
            const auto at = kAlphabet.find(c);
            // The padding test refuses a character after '=', as in "TQ=A".
            if (at == std::string_view::npos || padding > 0) return std::nullopt;
            v = v << 6 | static_cast<unsigned>(at);
        }
        out.push_back(static_cast<char>(v >> 16 & 0xFF));
        if (padding < 2) out.push_back(static_cast<char>(v >> 8 & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(v & 0xFF));
    }
    return out;
}

}  // namespace korvane::camsim

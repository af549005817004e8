#include "tools/camsim/Digests.h"

#include "platform/Hashes.h"

namespace korvane::camsim {

namespace {

template <std::size_t N>
std::string Raw(const std::array<std::uint8_t, N>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

// A character's position is its 6-bit value: the encoder indexes by it and the decoder searches
// for it.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Md5Hex(std::string_view data) {
    return platform::LowerHex(platform::Md5(platform::AsBytes(data)));
}

std::string Sha256Hex(std::string_view data) {
    return platform::LowerHex(platform::Sha256(platform::AsBytes(data)));
}

std::string Sha1(std::string_view data) {
    return Raw(platform::Sha1(platform::AsBytes(data)));
}

std::string Base64Encode(std::string_view data) {
    return platform::Base64(platform::AsBytes(data));
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // Only the strict form: a login field has no whitespace, and '=' only at its end.
    if (text.size() % 4 != 0) return std::nullopt;
    const std::size_t body = text.find_last_not_of('=') + 1;
    const std::size_t padding = text.size() - body;
    if (padding > 2 || text.substr(0, body).find_first_not_of(kAlphabet) != std::string_view::npos)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[at + i];
            group = group << 6 | (c == '=' ? 0u : static_cast<std::uint32_t>(kAlphabet.find(c)));
        }
        out.push_back(static_cast<char>(group >> 16));
        out.push_back(static_cast<char>(group >> 8 & 0xFF));
        out.push_back(static_cast<char>(group & 0xFF));
    }
    out.resize(out.size() - padding);
    return out;
}

}  // namespace korvane::camsim

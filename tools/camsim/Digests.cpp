#include "tools/camsim/Digests.h"

#include <openssl/evp.h>

#include <limits>

#include "platform/Hashes.h"

namespace korvane::camsim {

namespace {

template <std::size_t N>
std::string Raw(const std::array<std::uint8_t, N>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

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
    // EVP_DecodeBlock skips surrounding whitespace and takes '=' anywhere as zero bits; a login
    // field is only the strict form.
    if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    const std::size_t body = text.find_last_not_of('=') + 1;
    const std::size_t padding = text.size() - body;
    if (padding > 2 || text.substr(0, body).find_first_not_of(kAlphabet) != std::string_view::npos)
        return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

}  // namespace korvane::camsim

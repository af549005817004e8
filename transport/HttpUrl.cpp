#include "transport/HttpUrl.h"

#include <charconv>

#include "platform/LocalAddressTable.h"
#include "util/AsciiText.h"

namespace korvane::transport {

std::optional<HttpUrlParts> SplitHttpUrl(std::string_view url) {
    if (!util::StartsWithCaseless(url, "http://")) return std::nullopt;
    url.remove_prefix(7);
    const std::size_t slash = url.find_first_of("/?#");
    const std::string_view authority = url.substr(0, slash);
    HttpUrlParts parts;
    parts.path = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
    if (authority.find('@') != std::string_view::npos || authority.empty()) return std::nullopt;
    const std::size_t colon = authority.rfind(':');
    parts.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value == 0 ||
            value > 65535) {
            return std::nullopt;
        }
        parts.port = static_cast<std::uint16_t>(value);
    }
    if (parts.host.empty()) return std::nullopt;
    return parts;
}

bool PlainPath(std::string_view path) {
    for (const char c : path) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string PathOrDefault(std::string_view path) {
    if (path.empty() || path.front() != '/') return "/" + std::string(path);
    return std::string(path);
}

std::optional<HttpUrl> ParseNumericHttpUrl(std::string_view url) {
    const auto parts = SplitHttpUrl(url);
    if (!parts) return std::nullopt;
    const auto host = platform::ParseDottedQuad(parts->host);
    if (!host) return std::nullopt;
    if (!PlainPath(parts->path)) return std::nullopt;
    return HttpUrl{*host, parts->port.value_or(80), PathOrDefault(parts->path)};
}

std::string FormatHttpUrl(const HttpUrl& url) {
    return "http://" + platform::FormatDottedQuad(url.host) + ':' + std::to_string(url.port) + url.path;
}

}  // namespace korvane::transport

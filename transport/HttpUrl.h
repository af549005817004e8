#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// HTTP addresses of cameras: only a numeric IPv4 host is ever contacted. Every function: any thread.
namespace korvane::transport {

struct HttpUrl {
    std::uint32_t host = 0;  // host order
    std::uint16_t port = 80;
    std::string path;  // at least "/"
};
// `http://A.B.C.D[:port][/path]` with a dotted-quad host; nullopt for anything else.
std::optional<HttpUrl> ParseNumericHttpUrl(std::string_view url);
std::string FormatHttpUrl(const HttpUrl& url);

struct HttpUrlParts {
    std::string_view host;
    std::optional<std::uint16_t> port;
    std::string_view path;  // as written, may be empty
};
// `http://host[:port][/path]`, host not checked; nullopt for another scheme, user information or a
// bad port.
std::optional<HttpUrlParts> SplitHttpUrl(std::string_view url);

// No spaces or control characters: the path goes into a request line as it is.
bool PlainPath(std::string_view path);
// `path` with a leading "/".
std::string PathOrDefault(std::string_view path);

}  // namespace korvane::transport

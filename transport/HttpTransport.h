#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "transport/HttpError.h"
#include "util/SecretText.h"

namespace korvane::transport {

struct HttpRequest {
    std::string url;  // http:// with a dotted-quad host only
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
    util::SecretText body;  // may carry a password (a new one set on the camera)
};

struct HttpResponse {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names as received
    std::string body;
};

struct HttpLimits {
    std::chrono::milliseconds connect{2000};
    std::chrono::milliseconds whole{5000};
    std::size_t maxAnswer = 256 * 1024;  // status line, headers and body together
};

// One HTTP POST to a camera. An answer of any status is a response; errors are Unreachable,
// Timeout, TooLarge and BadAnswer (no HTTP at all). No redirect is followed, no proxy used, no
// credentials added: the caller does authentication. Implementations: any thread, concurrently.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResult<HttpResponse> Post(const HttpRequest& request) = 0;
};

// libcurl, with the given limits.
std::shared_ptr<HttpTransport> MakeCurlTransport(HttpLimits limits = {});

}  // namespace korvane::transport

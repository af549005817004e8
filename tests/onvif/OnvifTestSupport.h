#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "transport/HttpTransport.h"

namespace korvane::transport::onviftest {

constexpr std::uint32_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}

// Fills every buffer with 0, 1, 2, …: message identifiers, nonces and cnonces the tests can spell out.
inline void CountingRandom(std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
}

// What a test camera keeps of a request: its body copied out of the wiped buffer it came in.
struct SentRequest {
    std::string url;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};
inline SentRequest Kept(const HttpRequest& request) {
    return {request.url, request.contentType, request.headers, std::string(request.body.View())};
}

// A test camera's answers, in the order they are given.
struct AnswerScript {
    void Answer(long status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
        HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        response.headers = std::move(headers);
        script.emplace_back(std::move(response));
    }
    std::deque<HttpResult<HttpResponse>> script;
};

}  // namespace korvane::transport::onviftest

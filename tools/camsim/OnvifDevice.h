#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "device/DeviceRecord.h"
#include "tools/camsim/SimCamera.h"

namespace korvane::camsim {

struct HttpRequest {
    std::string method;
    std::string target;
    // Names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string Header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The whole message, with Content-Length and Connection: close.
    std::string Serialize() const;
};

struct OnvifAnswer {
    HttpResponse response;
    std::string operation;
    // How the request got in: digest, wsse, basic, none (no login needed), refused.
    std::string auth;
    // For Set* requests: what was asked, as key=value words.
    std::string values;
    // How much later than the camera's delayMs the answer leaves (its lateAnswers).
    int lateMs = 0;
    // Settings that take effect once the answer is out (a new address or HTTP port).
    std::optional<device::DeviceRecord> network;
};

// The device management service of the simulated ONVIF cameras, with the Digest nonces issued to
// all of them.
class OnvifDevice {
public:
    using WallClock = std::chrono::system_clock;

    explicit OnvifDevice(std::uint32_t seed) : m_random(seed) {}

    // One request to `camera`'s device service at `now` (the computer's clock; the camera's is
    // shifted by its clockOffsetSeconds).
    OnvifAnswer Handle(SimCamera& camera, const HttpRequest& request, WallClock::time_point now);

private:
    struct IssuedNonce {
        WallClock::time_point issued;
        std::uint32_t lastCount = 0;
    };

    bool DigestValid(const SimCamera& camera, const HttpRequest& request, WallClock::time_point now,
                     bool* stale);
    HttpResponse DigestChallenge(const SimCamera& camera, bool stale, WallClock::time_point now);

    std::mt19937 m_random;
    std::map<std::string, IssuedNonce> m_nonces;
    std::deque<std::string> m_nonceOrder;
};

// RFC 7616 response with qop auth; sha256 false: MD5.
std::string DigestResponse(bool sha256, const std::string& user, const std::string& realm,
                           const std::string& password, const std::string& method, const std::string& uri,
                           const std::string& nonce, const std::string& nc, const std::string& cnonce);
// WS-Security UsernameToken PasswordDigest: Base64(SHA-1(nonce + created + password)), nonce raw.
std::string UsernameTokenDigest(const std::string& nonce, const std::string& created,
                                const std::string& password);

// The simulator's clock as an ONVIF camera reads it, for a Created stamp: 2024-01-31T12:00:00Z.
std::string IsoUtc(std::chrono::system_clock::time_point when);
std::optional<std::chrono::system_clock::time_point> ParseIsoUtc(const std::string& text);

// Parses one HTTP/1.1 request from the front of `data`: nullopt while incomplete, and *bad set when it
// can never be one (over the bounds, not HTTP, a chunked body).
std::optional<HttpRequest> ParseHttpRequest(const std::string& data, bool* bad, std::size_t* used);
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 256 * 1024;

}  // namespace korvane::camsim

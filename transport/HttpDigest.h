#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::transport {

// HTTP Digest (RFC 7616) as a camera's 401 asks for it. Any thread.
// Ours, not libcurl's: curl answers only the first challenge and hides which scheme it used.

enum class DigestAlgorithm { Md5, Sha256 };

struct DigestChallenge {
    DigestAlgorithm algorithm = DigestAlgorithm::Md5;
    std::string realm;
    std::string nonce;
    std::string opaque;  // echoed when present
    bool hasOpaque = false;
    bool qopAuth = false;  // "auth" among the offered qop values; without any qop: RFC 2069 form
    bool stale = false;
};

struct AuthChallenges {
    std::vector<DigestChallenge> digests;  // usable ones only (MD5 or SHA-256, qop absent or auth)
    bool basic = false;
    bool otherScheme = false;  // Negotiate, Bearer, a digest we cannot answer, …
};

// Every challenge in the WWW-Authenticate header values of one answer.
AuthChallenges ParseAuthChallenges(std::span<const std::string> headerValues);
// SHA-256 when offered, else MD5; nullopt when no usable digest challenge came.
std::optional<DigestChallenge> ChooseDigest(const AuthChallenges& challenges);

// The Authorization header's value for one request. `nc` counts the requests sent with this nonce.
std::string DigestAuthorization(const DigestChallenge& challenge, std::string_view user,
                                std::string_view password, std::string_view method, std::string_view uri,
                                std::string_view cnonce, unsigned nc);

}  // namespace korvane::transport

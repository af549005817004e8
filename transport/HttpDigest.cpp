#include "transport/HttpDigest.h"

#include <cstdio>

#include "platform/Hashes.h"
#include "util/AsciiText.h"
#include "util/SecretText.h"

namespace korvane::transport {
namespace {

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A reader of the challenge grammar: scheme [token68 | #auth-param], challenges separated by commas.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}
    bool AtEnd() {
        SkipSpace();
        return m_pos >= m_text.size();
    }
    void SkipSpace() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) ++m_pos;
    }
    bool Peek(char c) {
        SkipSpace();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }
    bool Consume(char c) {
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::string_view Token() {
        SkipSpace();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsTokenChar(m_text[m_pos])) ++m_pos;
        return m_text.substr(start, m_pos - start);
    }
    // A token or a quoted string (with backslash escapes); nullopt when neither is there.
    std::optional<std::string> Value() {
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            std::string out;
            ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != '"') {
                if (m_text[m_pos] == '\\' && m_pos + 1 < m_text.size()) ++m_pos;
                out.push_back(m_text[m_pos++]);
            }
            if (m_pos >= m_text.size()) return std::nullopt;
            ++m_pos;
            return out;
        }
        // token68 may end in '=' padding.
        std::string out(Token());
        while (m_pos < m_text.size() && m_text[m_pos] == '=') out.push_back(m_text[m_pos++]);
        if (out.empty()) return std::nullopt;
        return out;
    }
    // True when the next token is followed by '=' (an auth-param), without consuming anything.
    bool ParamAhead() {
        const std::size_t saved = m_pos;
        const bool named = !Token().empty() && Consume('=');
        m_pos = saved;
        return named;
    }
    void SkipToComma() {
        while (m_pos < m_text.size() && m_text[m_pos] != ',') ++m_pos;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

void ParseOne(std::string_view header, AuthChallenges& out) {
    Reader reader(header);
    while (!reader.AtEnd()) {
        if (reader.Consume(',')) continue;
        const std::string_view scheme = reader.Token();
        if (scheme.empty()) {
            reader.SkipToComma();
            reader.Consume(',');
            continue;
        }
        DigestChallenge digest;
        bool usable = true;
        bool qopOffered = false;
        std::string algorithm = "MD5";
        // A token68 (Basic's and others' single value) right after the scheme is skipped.
        if (!reader.AtEnd() && !reader.Peek(',') && !reader.ParamAhead()) reader.Value();
        // Parameters until a token that is not followed by '=' starts the next challenge.
        for (bool first = true; !reader.AtEnd(); first = false) {
            if (!first && !reader.Consume(',')) break;
            while (reader.Consume(',')) {
            }
            if (reader.AtEnd() || !reader.ParamAhead()) break;
            const std::string name(reader.Token());
            reader.Consume('=');
            const auto value = reader.Value();
            if (!value) {
                usable = false;
                break;
            }
            if (util::EqualsCaseless(name, "realm")) {
                digest.realm = *value;
            } else if (util::EqualsCaseless(name, "nonce")) {
                digest.nonce = *value;
            } else if (util::EqualsCaseless(name, "opaque")) {
                digest.opaque = *value;
                digest.hasOpaque = true;
            } else if (util::EqualsCaseless(name, "algorithm")) {
                algorithm = *value;
            } else if (util::EqualsCaseless(name, "stale")) {
                digest.stale = util::EqualsCaseless(*value, "true");
            } else if (util::EqualsCaseless(name, "qop")) {
                qopOffered = true;
                std::string_view list = *value;
                while (!list.empty()) {
                    const std::size_t comma = list.find(',');
                    std::string_view item = list.substr(0, comma);
                    while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
                        item.remove_prefix(1);
                    while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
                        item.remove_suffix(1);
                    if (util::EqualsCaseless(item, "auth")) digest.qopAuth = true;
                    if (comma == std::string_view::npos) break;
                    list.remove_prefix(comma + 1);
                }
            }
        }
        if (util::EqualsCaseless(scheme, "Basic")) {
            out.basic = true;
        } else if (util::EqualsCaseless(scheme, "Digest")) {
            if (util::EqualsCaseless(algorithm, "SHA-256")) {
                digest.algorithm = DigestAlgorithm::Sha256;
            } else if (!util::EqualsCaseless(algorithm, "MD5")) {
                usable = false;
            }
            if (digest.nonce.empty() || !digest.qopAuth) usable = false;
            if (usable) {
                out.digests.push_back(std::move(digest));
            } else if (!qopOffered) {
                out.digestWithoutQop = true;
            } else {
                out.otherScheme = true;
            }
        } else {
            out.otherScheme = true;
        }
    }
}

std::string Hash(DigestAlgorithm algorithm, std::string_view text) {
    if (algorithm == DigestAlgorithm::Sha256)
        return platform::LowerHex(platform::Sha256(platform::AsBytes(text)));
    return platform::LowerHex(platform::Md5(platform::AsBytes(text)));
}

// H(A1) stands for the password at this realm, so it and A1 stay in wiped memory, as do the
// digest bytes and their hex on the way.
util::SecretText SecretHash(DigestAlgorithm algorithm, const util::SecretText& text) {
    const auto wipedHex = [](auto digest) {
        std::string hex = platform::LowerHex(digest);
        util::SecretText kept(hex);
        util::WipeBytes(hex.data(), hex.size());
        util::WipeBytes(digest.data(), digest.size());
        return kept;
    };
    if (algorithm == DigestAlgorithm::Sha256)
        return wipedHex(platform::Sha256(platform::AsBytes(text.View())));
    return wipedHex(platform::Md5(platform::AsBytes(text.View())));
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

AuthChallenges ParseAuthChallenges(std::span<const std::string> headerValues) {
    AuthChallenges out;
    for (const std::string& value : headerValues) ParseOne(value, out);
    return out;
}

std::optional<DigestChallenge> ChooseDigest(const AuthChallenges& challenges) {
    for (const auto& digest : challenges.digests) {
        if (digest.algorithm == DigestAlgorithm::Sha256) return digest;
    }
    if (!challenges.digests.empty()) return challenges.digests.front();
    return std::nullopt;
}

std::string DigestAuthorization(const DigestChallenge& challenge, std::string_view user,
                                std::string_view password, std::string_view method, std::string_view uri,
                                std::string_view cnonce, unsigned nc) {
    const DigestAlgorithm algorithm = challenge.algorithm;
    util::SecretText a1(user);
    for (const std::string_view part :
         {std::string_view(":"), std::string_view(challenge.realm), std::string_view(":"), password})
        a1.Append(part);
    const util::SecretText ha1 = SecretHash(algorithm, a1);
    const std::string ha2 = Hash(algorithm, std::string(method) + ':' + std::string(uri));
    char count[16];
    std::snprintf(count, sizeof count, "%08x", nc);
    util::SecretText input = ha1.Copy();
    for (const std::string_view part : {std::string_view(":"), std::string_view(challenge.nonce),
                                        std::string_view(":"), std::string_view(count), std::string_view(":"),
                                        cnonce, std::string_view(":auth:"), std::string_view(ha2)})
        input.Append(part);
    const std::string response = Hash(algorithm, input.View());

    std::string out = "Digest username=" + Quoted(user) + ", realm=" + Quoted(challenge.realm) +
                      ", uri=" + Quoted(uri) +
                      ", algorithm=" + (algorithm == DigestAlgorithm::Sha256 ? "SHA-256" : "MD5") +
                      ", nonce=" + Quoted(challenge.nonce);
    out += std::string(", nc=") + count + ", cnonce=" + Quoted(cnonce) + ", qop=auth";
    out += ", response=" + Quoted(response);
    if (challenge.hasOpaque) out += ", opaque=" + Quoted(challenge.opaque);
    return out;
}

}  // namespace korvane::transport

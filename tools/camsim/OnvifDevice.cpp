#include "tools/camsim/OnvifDevice.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pugixml.hpp>
#include <sstream>

#include "platform/LocalAddressTable.h"
#include "tools/camsim/Digests.h"
#include "tools/camsim/WsDiscovery.h"
#include "tools/camsim/XmlNames.h"

namespace korvane::camsim {

namespace {

using device::ReadText;
using device::WriteText;

constexpr const char* kRealm = "Korvane Sim";
// Counted from the moment of issue; using a nonce does not extend it.
constexpr auto kNonceLifetime = std::chrono::minutes(5);
constexpr std::size_t kNonceMemory = 4096;
// Allowed in both directions between a token's Created time and the camera's own, possibly
// shifted, clock.
constexpr auto kCreatedTolerance = std::chrono::seconds(5);
constexpr std::string_view kSecurity =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";

// gmtime_r and timegm on the calendar of <chrono>, which every C library here has. Out-of-range
// fields carry over, as with timegm.
std::tm UtcFields(std::time_t seconds) {
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss clock(at - day);
    std::tm t{};
    t.tm_year = static_cast<int>(date.year()) - 1900;
    t.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    t.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    t.tm_hour = static_cast<int>(clock.hours().count());
    t.tm_min = static_cast<int>(clock.minutes().count());
    t.tm_sec = static_cast<int>(clock.seconds().count());
    t.tm_wday = static_cast<int>(weekday(day).c_encoding());
    t.tm_yday = static_cast<int>((day - sys_days(date.year() / January / 1)).count());
    return t;
}

std::time_t FromUtcFields(const std::tm& t) {
    using namespace std::chrono;
    const year_month first = year(t.tm_year + 1900) / January + months(t.tm_mon);
    const sys_seconds at = sys_days(first / 1) + days(t.tm_mday - 1) + hours(t.tm_hour) + minutes(t.tm_min) +
                           std::chrono::seconds(t.tm_sec);
    return static_cast<std::time_t>(at.time_since_epoch().count());
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The body is inserted as it stands, so callers must have escaped its text. Bodies may use only
// the prefixes declared here: env, tds, tt and ter.
std::string Envelope(const std::string& body) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)") +
           R"(<env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope")"
           R"( xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema")"
           R"( xmlns:ter="http://www.onvif.org/ver10/error"><env:Body>)" +
           body + "</env:Body></env:Envelope>";
}

HttpResponse Soap(int status, const std::string& body) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/soap+xml; charset=utf-8"}};
    response.body = Envelope(body);
    return response;
}

// A SOAP 1.2 fault; a Sender fault goes with HTTP 400, a Receiver fault with 500.
HttpResponse Fault(bool sender, const std::string& subcode, const std::string& reason) {
    return Soap(sender ? 400 : 500, std::string("<env:Fault><env:Code><env:Value>") +
                                        (sender ? "env:Sender" : "env:Receiver") +
                                        "</env:Value><env:Subcode><env:Value>" + subcode +
                                        "</env:Value></env:Subcode></env:Code><env:Reason><env:Text "
                                        "xml:lang=\"en\">" +
                                        XmlEscape(reason) + "</env:Text></env:Reason></env:Fault>");
}

HttpResponse NotAuthorized() {
    return Fault(true, "ter:NotAuthorized", "Sender not Authorized");
}

// Only the text is escaped; the name must already be a valid tag with a prefix that Envelope
// declares.
std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + XmlEscape(text) + "</" + name + ">";
}

// A tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 are written as 2024
// and 1.
std::string DateTime(const std::tm& t) {
    return "<tt:Time>" + Element("tt:Hour", std::to_string(t.tm_hour)) +
           Element("tt:Minute", std::to_string(t.tm_min)) + Element("tt:Second", std::to_string(t.tm_sec)) +
           "</tt:Time><tt:Date>" + Element("tt:Year", std::to_string(t.tm_year + 1900)) +
           Element("tt:Month", std::to_string(t.tm_mon + 1)) + Element("tt:Day", std::to_string(t.tm_mday)) +
           "</tt:Date>";
}

int PrefixOf(const std::string& mask) {
    const auto value = platform::ParseDottedQuad(mask).value_or(0);
    int prefix = 0;
    for (std::uint32_t bit = 0x80000000u; bit != 0 && (value & bit); bit >>= 1) ++prefix;
    return prefix;
}

std::string MaskOf(int prefix) {
    return platform::FormatDottedQuad(prefix <= 0 ? 0 : 0xFFFFFFFFu << (32 - prefix));
}

std::string HwAddress(const SimCamera& camera) {
    const auto ip = platform::ParseDottedQuad(ReadText(camera.record.ip)).value_or(0);
    char text[32];
    std::snprintf(text, sizeof text, "02:4b:%02x:%02x:%02x:%02x", ip >> 24 & 0xFF, ip >> 16 & 0xFF,
                  ip >> 8 & 0xFF, ip & 0xFF);
    return text;
}

// The same address block is placed under FromDHCP or Manual, depending on the record's DHCP flag.
// The token eth0 is the one that SetNetworkInterfaces accepts.
std::string NetworkInterfaces(const SimCamera& camera) {
    const device::DeviceRecord& r = camera.record;
    const std::string address =
        "<tt:Address>" + std::string(ReadText(r.ip)) + "</tt:Address><tt:PrefixLength>" +
        std::to_string(PrefixOf(std::string(ReadText(r.mask)))) + "</tt:PrefixLength>";
    const bool dhcp = device::IsDhcp(r);
    return "<tds:NetworkInterfaces "
           "token=\"eth0\"><tt:Enabled>true</tt:Enabled><tt:Info><tt:Name>eth0</tt:Name>"
           "<tt:HwAddress>" +
           HwAddress(camera) +
           "</tt:HwAddress><tt:MTU>1500</tt:MTU></tt:Info><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config>" +
           (dhcp ? "<tt:FromDHCP>" + address + "</tt:FromDHCP>" : "<tt:Manual>" + address + "</tt:Manual>") +
           "<tt:DHCP>" + (dhcp ? "true" : "false") +
           "</tt:DHCP></tt:Config></tt:IPv4></tds:NetworkInterfaces>";
}

// key="value", key=value, ... as in an Authorization header; keys in lower case.
std::map<std::string, std::string> AuthParameters(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
        const std::size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && text[i] != ',') ++i;
        std::string key(text.substr(keyStart, i - keyStart));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        // A word without a value is dropped. The index is then at a comma, which the next round
        // skips, or at the end, so the loop still advances.
        if (i >= text.size() || text[i] != '=') {
            continue;
        }
        ++i;
        while (i < text.size() && text[i] == ' ') ++i;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            // Commas inside quotes belong to the value, and a backslash takes the next character
            // literally: "a\"b, c" yields a"b, c. If the closing quote is missing, the value runs
            // to the end and the index steps past it, which the loop conditions allow for.
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value.push_back(text[i++]);
            }
            ++i;
        } else {
            while (i < text.size() && text[i] != ',') value.push_back(text[i++]);
            while (!value.empty() && value.back() == ' ') value.pop_back();
        }
        // If a key is repeated, the last value wins.
        if (!key.empty()) out[Lower(key)] = value;
    }
    return out;
}

// Keeps a client's text to one word in the space-separated values of an answer: "a b" becomes a_b,
// and empty text becomes a dash so that its place stays visible.
std::string Word(std::string text) {
    for (char& c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            c = '_';
    }
    return text.empty() ? "-" : text;
}

std::string ChildText(const pugi::xml_node& node, std::string_view local) {
    return TrimmedText(ChildNamed(node, local));
}

// These are the two spellings of true in XML Schema. Anything else, including "TRUE" and an absent
// value, counts as false.
bool IsTrue(const std::string& text) {
    return text == "true" || text == "1";
}

}  // namespace

// Names are compared exactly, so the argument must be in lower case, as ParseHttpRequest stores
// them. The first match wins, and a header that is absent looks the same as an empty one.
std::string HttpRequest::Header(const std::string& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) return value;
    }
    return {};
}

// Content-Length and Connection are added here and should not be among the headers. Headers are
// written in order and may repeat, which the two challenges of DigestChallenge need. A status
// outside the table gets the reason "Error".
std::string HttpResponse::Serialize() const {
    static const std::map<int, const char*> reasons = {{200, "OK"},
                                                       {400, "Bad Request"},
                                                       {401, "Unauthorized"},
                                                       {404, "Not Found"},
                                                       {405, "Method Not Allowed"},
                                                       {413, "Payload Too Large"},
                                                       {500, "Internal Server Error"}};
    const auto reason = reasons.find(status);
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " +
                      (reason == reasons.end() ? "Error" : reason->second) + "\r\nServer: korvane-camsim\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

std::string IsoUtc(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const std::tm t = UtcFields(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
    return text;
}

std::optional<std::chrono::system_clock::time_point> ParseIsoUtc(const std::string& text) {
    std::tm t{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &consumed) != 6) {
        return std::nullopt;
    }
    std::string rest = text.substr(static_cast<std::size_t>(consumed));
    long long millis = 0;
    if (!rest.empty() && rest[0] == '.') {
        std::size_t digits = 1;
        long long scale = 100;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
            millis += (rest[digits] - '0') * scale;
            scale /= 10;
            ++digits;
        }
        rest = rest.substr(digits);
    }
    if (rest != "Z" && rest != "+00:00" && !rest.empty()) return std::nullopt;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const std::time_t seconds = FromUtcFields(t);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(millis);
}

// An empty result with *bad false means that the request is incomplete and the call should be
// repeated with more data; with *bad true it can never become valid. *used is set only on success
// and counts the bytes of this request, so anything beyond it is left to the caller.
std::optional<HttpRequest> ParseHttpRequest(const std::string& data, bool* bad, std::size_t* used) {
    *bad = false;
    const auto headerEnd = data.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
        *bad = data.size() > kMaxHeaderBytes;
        return std::nullopt;
    }
    // The limit is checked again here because the end of an overlong header may arrive in the same
    // data that first exceeds the limit.
    if (headerEnd > kMaxHeaderBytes) {
        *bad = true;
        return std::nullopt;
    }
    HttpRequest request;
    std::istringstream lines(data.substr(0, headerEnd));
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream first(line);
    std::string version;
    first >> request.method >> request.target >> version;
    if (request.method.empty() || request.target.empty() || version.rfind("HTTP/1.", 0) != 0) {
        *bad = true;
        return std::nullopt;
    }
    while (std::getline(lines, line)) {
        // getline splits at the line feed and leaves the carriage return on the line, where it
        // would end up in the header's value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        const auto start = value.find_first_not_of(" \t");
        value = start == std::string::npos ? "" : value.substr(start);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        request.headers.emplace_back(Lower(line.substr(0, colon)), value);
    }
    // The body's end is found by Content-Length alone, so a request with a transfer encoding such
    // as chunked is refused instead of being cut at the wrong place.
    if (!request.Header("transfer-encoding").empty()) {
        *bad = true;
        return std::nullopt;
    }
    std::size_t length = 0;
    const std::string lengthText = request.Header("content-length");
    if (!lengthText.empty()) {
        char* stop = nullptr;
        const unsigned long long value = std::strtoull(lengthText.c_str(), &stop, 10);
        // A number too large for strtoull comes back as the largest value and so fails the size
        // limit as well. Trailing text after the digits is refused.
        if (*stop != '\0' || value > kMaxBodyBytes) {
            *bad = true;
            return std::nullopt;
        }
        length = static_cast<std::size_t>(value);
    }
    // The 4 is the blank line's "\r\n\r\n". With the header ending at 100 and a length of 20, 124
    // bytes are needed before the request is complete.
    if (data.size() < headerEnd + 4 + length) return std::nullopt;
    request.body = data.substr(headerEnd + 4, length);
    *used = headerEnd + 4 + length;
    return request;
}

// Computes the expected response for qop "auth", using the chosen hash for all three steps. The
// values nc, cnonce and uri must be passed exactly as the client sent them: "1" and "00000001" are
// the same count but give different hashes.
std::string DigestResponse(bool sha256, const std::string& user, const std::string& realm,
                           const std::string& password, const std::string& method, const std::string& uri,
                           const std::string& nonce, const std::string& nc, const std::string& cnonce) {
    const auto hash = [&](const std::string& text) { return sha256 ? Sha256Hex(text) : Md5Hex(text); };
    const std::string ha1 = hash(user + ":" + realm + ":" + password);
    const std::string ha2 = hash(method + ":" + uri);
    return hash(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
}

// The nonce is passed as decoded bytes but the time as the text received; writing the time out
// again in another form would change the digest.
std::string UsernameTokenDigest(const std::string& nonce, const std::string& created,
                                const std::string& password) {
    return Base64Encode(Sha1(nonce + created + password));
}

HttpResponse OnvifDevice::DigestChallenge(const SimCamera& camera, bool stale, WallClock::time_point now) {
    std::string nonce;
    std::uniform_int_distribution<int> nibble(0, 15);
    for (int i = 0; i < 32; ++i) nonce.push_back("0123456789abcdef"[nibble(m_random)]);
    m_nonces[nonce] = IssuedNonce{now, 0};
    m_nonceOrder.push_back(nonce);
    while (m_nonceOrder.size() > kNonceMemory) {
        m_nonces.erase(m_nonceOrder.front());
        m_nonceOrder.pop_front();
    }
    HttpResponse response;
    response.status = 401;
    if (camera.onvif.auth == OnvifAuth::Rfc2069) {
        response.headers = {{"WWW-Authenticate", std::string("Digest realm=\"") + kRealm + "\", nonce=\"" +
                                                     nonce + "\", opaque=\"6b6f7276\"" +
                                                     (stale ? ", stale=true" : "")}};
    } else {
        const std::string common = std::string("realm=\"") + kRealm + "\", qop=\"auth\", nonce=\"" + nonce +
                                   "\", opaque=\"6b6f7276\"" + (stale ? ", stale=true" : "");
        response.headers = {{"WWW-Authenticate", "Digest " + common + ", algorithm=SHA-256"},
                            {"WWW-Authenticate", "Digest " + common + ", algorithm=MD5"}};
    }
    if (camera.onvif.html401) {
        response.headers.emplace_back("Content-Type", "text/html");
        response.body =
            "<!DOCTYPE html><html><head><title>401 Unauthorized</title></head><body><h1>401 "
            "Unauthorized</h1><p>Login required.</p></body></html>";
    }
    return response;
}

bool OnvifDevice::DigestValid(const SimCamera& camera, const HttpRequest& request, WallClock::time_point now,
                              bool* stale) {
    *stale = false;
    const std::string header = request.Header("authorization");
    if (Lower(header.substr(0, 7)) != "digest ") return false;
    auto p = AuthParameters(std::string_view(header).substr(7));
    const std::string algorithm = p.count("algorithm") ? p["algorithm"] : "MD5";
    const bool sha256 = Lower(algorithm) == "sha-256";
    if (!sha256 && Lower(algorithm) != "md5") return false;
    const bool rfc2069 = camera.onvif.auth == OnvifAuth::Rfc2069;
    if (p["username"] != camera.user.value_or("") || p["realm"] != kRealm || p["uri"] != request.target ||
        (!rfc2069 && (p["qop"] != "auth" || p["cnonce"].empty()))) {
        return false;
    }
    const auto issued = m_nonces.find(p["nonce"]);
    if (issued == m_nonces.end() || now - issued->second.issued > kNonceLifetime) {
        *stale = issued != m_nonces.end();
        return false;
    }
    if (rfc2069) {
        const std::string ha1 = Md5Hex(p["username"] + ":" + kRealm + ":" + camera.password.value_or(""));
        const std::string ha2 = Md5Hex(request.method + ":" + p["uri"]);
        return Lower(p["response"]) == Md5Hex(ha1 + ":" + p["nonce"] + ":" + ha2);
    }
    char* stop = nullptr;
    const unsigned long count = std::strtoul(p["nc"].c_str(), &stop, 16);
    if (p["nc"].empty() || *stop != '\0' || count <= issued->second.lastCount) return false;
    const std::string expected = DigestResponse(sha256, p["username"], kRealm, camera.password.value_or(""),
                                                request.method, p["uri"], p["nonce"], p["nc"], p["cnonce"]);
    if (Lower(p["response"]) != expected) return false;
    issued->second.lastCount = static_cast<std::uint32_t>(count);
    return true;
}

OnvifAnswer OnvifDevice::Handle(SimCamera& camera, const HttpRequest& request, WallClock::time_point now) {
    OnvifAnswer answer;
    answer.operation = "-";
    answer.auth = "none";
    if (request.method != "POST") {
        answer.response = Fault(true, "ter:InvalidArgVal", "the device service takes SOAP requests by POST");
        answer.response.status = 405;
        return answer;
    }
    pugi::xml_document document;
    const pugi::xml_node envelope =
        document.load_buffer(request.body.data(), request.body.size(), pugi::parse_default)
            ? FirstElement(document)
            : pugi::xml_node();
    const pugi::xml_node body = Child(envelope, kSoap12, "Body");
    const pugi::xml_node call = FirstElement(body);
    const bool wellFormed = Is(envelope, kSoap12, "Envelope") && call;
    const std::string operation = wellFormed ? std::string(LocalName(call)) : std::string();
    if (wellFormed) answer.operation = Word(operation);
    const auto cameraNow = now + std::chrono::seconds(camera.onvif.clockOffsetSeconds);

    // The calls that ONVIF lets anyone make before a login.
    const bool preAuth = wellFormed && NamespaceOf(call) == kDeviceWsdl &&
                         (operation == "GetSystemDateAndTime" || operation == "GetCapabilities" ||
                          operation == "GetServices" || operation == "GetHostname");
    if (!preAuth) {
        const OnvifAuth mode = camera.onvif.auth;
        bool stale = false;
        const bool digestTried = Lower(request.Header("authorization").substr(0, 7)) == "digest ";
        const pugi::xml_node token = Child(Child(Child(envelope, kSoap12, "Header"), kSecurity, "Security"),
                                           kSecurity, "UsernameToken");
        bool wsseOk = false;
        if (token && (mode == OnvifAuth::Wsse || mode == OnvifAuth::Both)) {
            const pugi::xml_node password = ChildNamed(token, "Password");
            const auto nonce = Base64Decode(ChildText(token, "Nonce"));
            const std::string created = ChildText(token, "Created");
            const auto createdAt = ParseIsoUtc(created);
            const bool fresh = createdAt && *createdAt - cameraNow <= kCreatedTolerance &&
                               cameraNow - *createdAt <= kCreatedTolerance;
            wsseOk =
                EndsWith(password.attribute("Type").value(), "#PasswordDigest") && nonce && fresh &&
                ChildText(token, "Username") == camera.user.value_or("") &&
                TrimmedText(password) == UsernameTokenDigest(*nonce, created, camera.password.value_or(""));
        }
        const bool digestOk =
            (mode == OnvifAuth::Digest || mode == OnvifAuth::Both || mode == OnvifAuth::Rfc2069) &&
            DigestValid(camera, request, now, &stale);
        bool basicOk = false;
        if (mode == OnvifAuth::Basic) {
            const std::string header = request.Header("authorization");
            const auto decoded =
                Lower(header.substr(0, 6)) == "basic " ? Base64Decode(header.substr(6)) : std::nullopt;
            basicOk = decoded && *decoded == camera.user.value_or("") + ":" + camera.password.value_or("");
        }
        if (mode == OnvifAuth::None) {
            answer.auth = "none";
        } else if (digestOk) {
            answer.auth = "digest";
        } else if (wsseOk) {
            answer.auth = "wsse";
        } else if (basicOk) {
            answer.auth = "basic";
        } else {
            answer.auth = "refused";
            if (mode == OnvifAuth::Basic) {
                answer.response.status = 401;
                answer.response.headers = {
                    {"WWW-Authenticate", std::string("Basic realm=\"") + kRealm + "\""}};
            } else if (mode == OnvifAuth::Wsse || (mode == OnvifAuth::Both && token && !digestTried)) {
                answer.response = NotAuthorized();
            } else {
                answer.response = DigestChallenge(camera, stale, now);
            }
            return answer;
        }
    }
    if (!wellFormed) {
        answer.response = Fault(true, "ter:WellFormed", "not a SOAP 1.2 request");
        return answer;
    }
    if (NamespaceOf(call) != kDeviceWsdl) {
        answer.response = Fault(false, "ter:ActionNotSupported", "not a device management request");
        return answer;
    }

    const int received = ++camera.onvif.received[operation];
    if (const auto late = camera.onvif.lateAnswers.find(operation);
        late != camera.onvif.lateAnswers.end() && received >= late->second.from) {
        answer.lateMs = late->second.delayMs;
    }
    if (operation.rfind("Set", 0) == 0 && ++camera.onvif.setsReceived == camera.onvif.faultOnSet) {
        answer.response = Fault(false, "ter:Action", "the simulated camera refuses this Set request");
        return answer;
    }

    device::DeviceRecord& r = camera.record;
    const auto ok = [&](const std::string& inner) {
        answer.response =
            Soap(200, "<tds:" + operation + "Response>" + inner + "</tds:" + operation + "Response>");
    };
    const auto invalid = [&](const std::string& why) {
        answer.response = Fault(true, "ter:InvalidArgVal", why);
    };
    if (operation == "GetSystemDateAndTime") {
        const std::time_t seconds = WallClock::to_time_t(cameraNow);
        const std::tm t = UtcFields(seconds);
        ok("<tds:SystemDateAndTime><tt:DateTimeType>" + std::string(camera.onvif.ntp ? "NTP" : "Manual") +
           "</tt:DateTimeType><tt:DaylightSavings>false"
           "</tt:DaylightSavings><tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone><tt:UTCDateTime>" +
           DateTime(t) + "</tt:UTCDateTime><tt:LocalDateTime>" + DateTime(t) +
           "</tt:LocalDateTime></tds:SystemDateAndTime>");
    } else if (operation == "GetDeviceInformation") {
        const OnvifSettings& o = camera.onvif;
        ok(Element("tds:Manufacturer", o.manufacturer) + Element("tds:Model", o.model) +
           Element("tds:FirmwareVersion", o.firmware) + Element("tds:SerialNumber", o.serial) +
           Element("tds:HardwareId", o.hardwareId));
    } else if (operation == "GetNetworkInterfaces") {
        ok(NetworkInterfaces(camera));
    } else if (operation == "GetNetworkDefaultGateway") {
        ok("<tds:NetworkGateway>" + Element("tt:IPv4Address", std::string(ReadText(r.gateway))) +
           "</tds:NetworkGateway>");
    } else if (operation == "GetDNS") {
        ok("<tds:DNSInformation><tt:FromDHCP>false</tt:FromDHCP><tt:DNSManual><tt:Type>IPv4</tt:Type>" +
           Element("tt:IPv4Address", std::string(ReadText(r.dns))) + "</tt:DNSManual></tds:DNSInformation>");
    } else if (operation == "GetNetworkProtocols") {
        ok("<tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Enabled>" +
           std::string(camera.onvif.httpEnabled ? "true" : "false") + "</tt:Enabled><tt:Port>" +
           std::to_string(device::GetHttpPort(r)) +
           "</tt:Port></tds:NetworkProtocols><tds:NetworkProtocols><tt:Name>RTSP</tt:Name><tt:Enabled>true"
           "</tt:Enabled><tt:Port>" +
           std::to_string(camera.onvif.rtspPort) + "</tt:Port></tds:NetworkProtocols>");
    } else if (operation == "GetCapabilities") {
        ok("<tds:Capabilities><tt:Device><tt:XAddr>" + XmlEscape(DeviceServiceAddress(camera)) +
           "</tt:XAddr><tt:Network><tt:IPFilter>false</tt:IPFilter><tt:ZeroConfiguration>false"
           "</tt:ZeroConfiguration><tt:IPVersion6>false</tt:IPVersion6><tt:DynDNS>false</tt:DynDNS></"
           "tt:Network>"
           "<tt:System><tt:DiscoveryResolve>false</tt:DiscoveryResolve><tt:DiscoveryBye>false</"
           "tt:DiscoveryBye>"
           "<tt:RemoteDiscovery>false</tt:RemoteDiscovery><tt:SystemBackup>false</tt:SystemBackup>"
           "<tt:SystemLogging>false</tt:SystemLogging><tt:FirmwareUpgrade>false</tt:FirmwareUpgrade>"
           "<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>60</tt:Minor></tt:SupportedVersions>"
           "</tt:System></tt:Device></tds:Capabilities>");
    } else if (operation == "GetServices") {
        ok("<tds:Service><tds:Namespace>http://www.onvif.org/ver10/device/wsdl</tds:Namespace><tds:XAddr>" +
           XmlEscape(DeviceServiceAddress(camera)) +
           "</tds:XAddr><tds:Version><tt:Major>2</tt:Major><tt:Minor>60</tt:Minor></tds:Version></"
           "tds:Service>");
    } else if (operation == "GetHostname") {
        ok("<tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP>" +
           Element("tt:Name", std::string(ReadText(r.p2pId))) + "</tds:HostnameInformation>");
    } else if (operation == "SetNetworkInterfaces") {
        const pugi::xml_node config = ChildNamed(call, "NetworkInterface");
        const pugi::xml_node ipv4 = ChildNamed(config, "IPv4");
        const pugi::xml_node manual = ChildNamed(ipv4, "Manual");
        const std::string token = ChildText(call, "InterfaceToken");
        const std::string address = ChildText(manual, "Address");
        const std::string prefixText = ChildText(manual, "PrefixLength");
        const std::string dhcp = ChildText(ipv4, "DHCP");
        answer.values = "token=" + Word(token) + " ipv4=" + Word(address) + "/" + Word(prefixText) +
                        " dhcp=" + Word(dhcp);
        int prefix = 0;
        if (manual) {
            char* stop = nullptr;
            prefix = static_cast<int>(std::strtol(prefixText.c_str(), &stop, 10));
            if (!platform::ParseDottedQuad(address) || prefixText.empty() || *stop != '\0' || prefix < 1 ||
                prefix > 32) {
                invalid("not an IPv4 address and prefix length");
                return answer;
            }
        }
        if (token != "eth0") {
            invalid("no network interface with that token");
            return answer;
        }
        device::DeviceRecord wanted = camera.onvif.pending.value_or(r);
        if (manual) {
            WriteText(wanted.ip, address);
            WriteText(wanted.mask, MaskOf(prefix));
        }
        if (!dhcp.empty()) device::SetDhcp(wanted, IsTrue(dhcp));
        if (camera.onvif.rebootNeeded) {
            camera.onvif.pending = wanted;
        } else {
            answer.network = wanted;
        }
        ok(Element("tds:RebootNeeded", camera.onvif.rebootNeeded ? "true" : "false"));
    } else if (operation == "SetNetworkDefaultGateway") {
        const std::string gateway = ChildText(call, "IPv4Address");
        answer.values = "gateway=" + Word(gateway);
        if (!gateway.empty() && !platform::ParseDottedQuad(gateway)) {
            invalid("not an IPv4 address");
            return answer;
        }
        WriteText(r.gateway, gateway.empty() ? "0.0.0.0" : gateway);
        ok("");
    } else if (operation == "SetDNS") {
        const std::string fromDhcp = ChildText(call, "FromDHCP");
        const std::string dns = ChildText(ChildNamed(call, "DNSManual"), "IPv4Address");
        answer.values = "fromDhcp=" + Word(fromDhcp) + " dns=" + Word(dns);
        if (!dns.empty() && !platform::ParseDottedQuad(dns)) {
            invalid("not an IPv4 address");
            return answer;
        }
        if (!dns.empty()) WriteText(r.dns, dns);
        ok("");
    } else if (operation == "SetNetworkProtocols") {
        device::DeviceRecord wanted = r;
        bool portChanged = false;
        for (pugi::xml_node protocol : call.children()) {
            if (protocol.type() != pugi::node_element || LocalName(protocol) != "NetworkProtocols") continue;
            const std::string name = ChildText(protocol, "Name");
            const std::string enabled = ChildText(protocol, "Enabled");
            const std::string portText = ChildText(protocol, "Port");
            answer.values +=
                (answer.values.empty() ? "" : " ") + Word(name) + "=" + Word(enabled) + ":" + Word(portText);
            char* stop = nullptr;
            const long port = std::strtol(portText.c_str(), &stop, 10);
            if (portText.empty() || *stop != '\0' || port < 1 || port > 65535) {
                invalid("not a port");
                return answer;
            }
            if (name == "HTTP") {
                camera.onvif.httpEnabled = IsTrue(enabled);
                portChanged = port != device::GetHttpPort(r);
                device::SetHttpPort(wanted, static_cast<std::uint16_t>(port));
            } else if (name == "RTSP") {
                camera.onvif.rtspPort = static_cast<int>(port);
            }
        }
        if (portChanged) answer.network = wanted;
        ok("");
    } else if (operation == "SystemReboot") {
        if (camera.onvif.pending) {
            answer.network = camera.onvif.pending;
            camera.onvif.pending.reset();
        }
        camera.onvif.restartsUntil =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(camera.onvif.rebootMs);
        ok(Element("tds:Message", "Rebooting"));
    } else if (operation == "SetSystemDateAndTime") {
        const std::string type = ChildText(call, "DateTimeType");
        const pugi::xml_node utc = ChildNamed(call, "UTCDateTime");
        const pugi::xml_node date = ChildNamed(utc, "Date");
        const pugi::xml_node time = ChildNamed(utc, "Time");
        const std::string stamp = ChildText(date, "Year") + "-" + ChildText(date, "Month") + "-" +
                                  ChildText(date, "Day") + "T" + ChildText(time, "Hour") + ":" +
                                  ChildText(time, "Minute") + ":" + ChildText(time, "Second") + "Z";
        answer.values = "type=" + Word(type) + (utc ? " utc=" + Word(stamp) : std::string());
        if (type == "NTP") {
            camera.onvif.ntp = true;
        } else if (type == "Manual" && utc) {
            std::tm t{};
            const auto number = [](const std::string& text) { return std::atoi(text.c_str()); };
            t.tm_year = number(ChildText(date, "Year")) - 1900;
            t.tm_mon = number(ChildText(date, "Month")) - 1;
            t.tm_mday = number(ChildText(date, "Day"));
            t.tm_hour = number(ChildText(time, "Hour"));
            t.tm_min = number(ChildText(time, "Minute"));
            t.tm_sec = number(ChildText(time, "Second"));
            const std::time_t given = FromUtcFields(t);
            if (t.tm_year < 70 || given < 0) {
                invalid("not a UTC date and time");
                return answer;
            }
            camera.onvif.ntp = false;
            camera.onvif.clockOffsetSeconds = static_cast<int>(given - WallClock::to_time_t(now));
        } else if (type == "Manual") {
            camera.onvif.ntp = false;
        } else {
            invalid("DateTimeType is neither Manual nor NTP");
            return answer;
        }
        ok("");
    } else if (operation == "SetNTP") {
        const pugi::xml_node manual = ChildNamed(call, "NTPManual");
        const std::string type = ChildText(manual, "Type");
        const std::string server = ChildText(manual, type == "DNS" ? "DNSname" : "IPv4Address");
        answer.values = "type=" + Word(type) + " server=" + Word(server);
        if (server.empty() || (type == "IPv4" && !platform::ParseDottedQuad(server))) {
            invalid("no NTP server");
            return answer;
        }
        camera.onvif.ntpServer = server;
        ok("");
    } else if (operation == "GetNTP") {
        const bool ipv4 = platform::ParseDottedQuad(camera.onvif.ntpServer).has_value();
        ok("<tds:NTPInformation><tt:FromDHCP>false</tt:FromDHCP>" +
           (camera.onvif.ntpServer.empty()
                ? std::string()
                : "<tt:NTPManual><tt:Type>" + std::string(ipv4 ? "IPv4" : "DNS") + "</tt:Type>" +
                      Element(ipv4 ? "tt:IPv4Address" : "tt:DNSname", camera.onvif.ntpServer) +
                      "</tt:NTPManual>") +
           "</tds:NTPInformation>");
    } else if (operation == "GetUsers") {
        ok("<tds:User>" + Element("tt:Username", camera.user.value_or("")) +
           Element("tt:UserLevel", camera.onvif.userLevel) + "</tds:User>");
    } else if (operation == "SetUser") {
        const pugi::xml_node user = ChildNamed(call, "User");
        const std::string name = ChildText(user, "Username");
        const pugi::xml_node password = ChildNamed(user, "Password");
        const std::string level = ChildText(user, "UserLevel");
        // The password itself never goes to the log.
        answer.values = "user=" + Word(name) + " level=" + Word(level) +
                        " password=" + std::string(password ? "given" : "none");
        if (name != camera.user.value_or("")) {
            answer.response = Fault(true, "ter:UsernameMissing", "no user of that name");
            return answer;
        }
        if (!password || level.empty()) {
            invalid("a user needs a password and a level");
            return answer;
        }
        camera.password = std::string(password.text().get());
        camera.onvif.userLevel = level;
        ok("");
    } else {
        answer.response = Fault(false, "ter:ActionNotSupported", "the simulator does not play " + operation);
    }
    return answer;
}

}  // namespace korvane::camsim

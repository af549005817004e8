#include "protocols/onvif/OnvifClient.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include "platform/Hashes.h"
#include "protocols/onvif/WsDiscovery.h"
#include "protocols/onvif/WsSecurity.h"
#include "transport/HttpUrl.h"
#include "util/AsciiText.h"

namespace korvane::onvif {

namespace {

using transport::FormatHttpUrl;
using transport::ParseNumericHttpUrl;

// How long a device service is waited for at its new HTTP port: 10 × 200 ms.
constexpr int kPortMoveAttempts = 10;
constexpr auto kPortMovePause = std::chrono::milliseconds(200);

OnvifError Step(std::string_view step, OnvifError error) {
    error.text = std::string(step) + ": " + error.text;
    return error;
}

// An answer that says the camera did not take the request: a refused login or a SOAP fault. Any
// other failure (no answer in time, one that cannot be read) leaves open whether it was taken.
bool Refusal(OnvifErrorKind kind) {
    return kind == OnvifErrorKind::LoginRefused || kind == OnvifErrorKind::BasicOnly ||
           kind == OnvifErrorKind::DigestWithoutQop || kind == OnvifErrorKind::Fault;
}

std::optional<Ipv4Prefix> AddressOf(const NetworkInterfaceInfo& info) {
    if (info.dhcp && info.fromDhcp) return info.fromDhcp;
    if (!info.manual.empty()) return info.manual.front();
    return info.fromDhcp;
}

}  // namespace

OnvifClient::OnvifClient(std::string deviceUrl, device::Credentials credentials,
                         std::shared_ptr<transport::HttpTransport> transport, OnvifClientOptions options)
    : m_url(std::move(deviceUrl)),
      m_credentials(std::move(credentials)),
      m_transport(std::move(transport)),
      m_options(std::move(options)) {
    if (const auto url = ParseNumericHttpUrl(m_url)) {
        m_path = url->path;
        m_host = url->host;
    }
}

std::chrono::system_clock::time_point OnvifClient::CameraNow() const {
    return m_options.now() + m_clockOffset.value_or(std::chrono::seconds(0));
}

Result<transport::HttpResponse> OnvifClient::Send(const DeviceRequest& request, Auth auth) {
    transport::HttpRequest http;
    http.url = m_url;
    http.contentType = "application/soap+xml; charset=utf-8; action=\"" + request.action + "\"";
    std::string security;
    if (auth == Auth::WsSecurity) {
        std::array<std::uint8_t, 16> nonce{};
        m_options.random(nonce);
        security = UsernameTokenHeader(m_credentials.user, m_credentials.password.View(), nonce,
                                       FormatUtc(CameraNow()));
    } else if (auth == Auth::Digest && m_challenge) {
        std::array<std::uint8_t, 16> cnonce{};
        m_options.random(cnonce);
        http.headers.emplace_back(
            "Authorization",
            transport::DigestAuthorization(*m_challenge, m_credentials.user, m_credentials.password.View(),
                                           "POST", m_path, platform::LowerHex(cnonce), ++m_nonceCount));
    }
    http.body = SoapEnvelope(request, security);
    auto posted = m_transport->Post(http);
    if (!posted) return OnvifErrorOf(posted.error());
    return std::move(posted.value());
}

Result<std::string> OnvifClient::Call(const DeviceRequest& request) {
    const bool haveUser = !m_credentials.user.empty();
    Auth auth = haveUser ? m_auth : Auth::None;
    bool freshDigestTried = false;
    bool wsSecurityTried = false;
    bool challengeIsFresh = false;
    // At most: the kept way, a digest with a fresh challenge, a UsernameToken, and one more digest.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (auth == Auth::WsSecurity && !m_clockOffset) {
            // Without the camera's clock a skewed Created fails the login; ours is the best guess left.
            if (!GetClockOffset()) m_clockOffset = std::chrono::seconds(0);
        }
        auto sent = Send(request, auth);
        if (!sent) return sent.error();
        const transport::HttpResponse& response = sent.value();
        if (auth == Auth::Digest && challengeIsFresh) freshDigestTried = true;
        if (auth == Auth::WsSecurity) wsSecurityTried = true;

        if (response.status == 401) {
            std::vector<std::string> values;
            for (const auto& [name, value] : response.headers) {
                if (util::EqualsCaseless(name, "WWW-Authenticate")) values.push_back(value);
            }
            const transport::AuthChallenges challenges = transport::ParseAuthChallenges(values);
            const auto digest = transport::ChooseDigest(challenges);
            if (digest && haveUser && (!freshDigestTried || digest->stale)) {
                m_challenge = digest;
                m_nonceCount = 0;
                challengeIsFresh = true;
                freshDigestTried = false;
                auth = Auth::Digest;
                continue;
            }
            if (!digest && challenges.digestWithoutQop) {
                return MakeOnvifError(OnvifErrorKind::DigestWithoutQop,
                                      "the camera offers HTTP Digest only without qop=auth (RFC 2069), which "
                                      "would let it attack the password with tables made in advance");
            }
            if (!digest && challenges.basic) {
                return MakeOnvifError(
                    OnvifErrorKind::BasicOnly,
                    "the camera offers only HTTP Basic login, which would put the password on "
                    "the network in the clear");
            }
            return MakeOnvifError(OnvifErrorKind::LoginRefused,
                                  haveUser ? "the camera refused the login" : "the camera asks for a login");
        }

        const auto fault = ParseSoapFault(response.body);
        if (fault && fault->notAuthorized) {
            if (haveUser && !wsSecurityTried && auth != Auth::Digest) {
                auth = Auth::WsSecurity;
                continue;
            }
            return MakeOnvifError(OnvifErrorKind::LoginRefused,
                                  fault->reason.empty() ? "the camera refused the login" : fault->reason);
        }
        if (fault)
            return MakeOnvifError(OnvifErrorKind::Fault,
                                  fault->reason.empty() ? fault->subcode : fault->reason);
        if (response.status != 200) {
            return MakeOnvifError(OnvifErrorKind::BadAnswer,
                                  "HTTP status " + std::to_string(response.status));
        }
        m_auth = auth;
        return response.body;
    }
    return MakeOnvifError(OnvifErrorKind::LoginRefused, "the camera refused every login it asked for");
}

Result<std::chrono::seconds> OnvifClient::GetClockOffset() {
    const auto clock = ReadClock();
    if (!clock) return clock.error();
    return clock.value().offset;
}

Result<OnvifClient::Clock> OnvifClient::ReadClock() {
    auto sent = Send(GetSystemDateAndTimeRequest(), Auth::None);
    if (!sent) return sent.error();
    if (sent.value().status != 200 && !ParseSoapFault(sent.value().body)) {
        return MakeOnvifError(OnvifErrorKind::BadAnswer,
                              "HTTP status " + std::to_string(sent.value().status));
    }
    const auto setting = ParseDateTimeSetting(sent.value().body);
    if (!setting) return setting.error();
    const auto offset = std::chrono::round<std::chrono::seconds>(setting.value().utc - m_options.now());
    m_clockOffset = offset;
    return Clock{setting.value(), offset};
}

Result<DeviceInformation> OnvifClient::GetDeviceInformation() {
    auto answer = Call(GetDeviceInformationRequest());
    if (!answer) return answer.error();
    return ParseDeviceInformation(answer.value());
}

Result<NetworkInterfaceInfo> OnvifClient::ChooseInterface() {
    auto answer = Call(GetNetworkInterfacesRequest());
    if (!answer) return Step("GetNetworkInterfaces", answer.error());
    auto interfaces = ParseNetworkInterfaces(answer.value());
    if (!interfaces) return Step("GetNetworkInterfaces", interfaces.error());
    const auto& list = interfaces.value();
    for (const auto& info : list) {
        for (const auto& prefix : info.manual) {
            if (prefix.address == m_host) return info;
        }
        if (info.fromDhcp && info.fromDhcp->address == m_host) return info;
    }
    for (const auto& info : list) {
        if (info.enabled && info.ipv4Enabled) return info;
    }
    if (list.empty()) return MakeOnvifError(OnvifErrorKind::BadAnswer, "GetNetworkInterfaces: no interface");
    return list.front();
}

Result<NetworkSettings> OnvifClient::GetNetworkSettings() {
    const auto chosen = ChooseInterface();
    if (!chosen) return chosen.error();
    const NetworkInterfaceInfo& info = chosen.value();
    NetworkSettings out;
    out.interfaceToken = info.token;
    out.hwAddress = info.hwAddress;
    out.dhcp = info.dhcp;
    if (const auto prefix = AddressOf(info)) {
        out.address = prefix->address;
        out.prefixLength = prefix->prefixLength;
    }

    auto answer = Call(GetNetworkDefaultGatewayRequest());
    if (!answer) return Step("GetNetworkDefaultGateway", answer.error());
    const auto gateways = ParseNetworkDefaultGateway(answer.value());
    if (!gateways) return Step("GetNetworkDefaultGateway", gateways.error());
    if (!gateways.value().empty()) out.gateway = gateways.value().front();

    answer = Call(GetDnsRequest());
    if (!answer) return Step("GetDNS", answer.error());
    const auto dns = ParseDns(answer.value());
    if (!dns) return Step("GetDNS", dns.error());
    out.dnsFromDhcp = dns.value().fromDhcp;
    const auto& servers = dns.value().fromDhcp ? dns.value().viaDhcp : dns.value().manual;
    if (!servers.empty()) out.dns = servers.front();

    answer = Call(GetNetworkProtocolsRequest());
    if (!answer) return Step("GetNetworkProtocols", answer.error());
    const auto protocols = ParseNetworkProtocols(answer.value());
    if (!protocols) return Step("GetNetworkProtocols", protocols.error());
    out.httpPort = ParseNumericHttpUrl(m_url) ? ParseNumericHttpUrl(m_url)->port : std::uint16_t{80};
    for (const auto& protocol : protocols.value()) {
        if (util::EqualsCaseless(protocol.name, "HTTP") && !protocol.ports.empty()) {
            out.httpPort = protocol.ports.front();
            break;
        }
    }
    return out;
}

Result<SetOutcome> OnvifClient::SetNetworkSettings(const NetworkSettings& settings) {
    m_partlyTaken = false;
    std::string token = settings.interfaceToken;
    if (token.empty()) {
        const auto chosen = ChooseInterface();
        if (!chosen) return chosen.error();
        token = chosen.value().token;
    }
    int taken = 0;
    const auto failed = [&](OnvifError error) {
        m_partlyTaken = taken > 0 || !Refusal(error.kind);
        return error;
    };
    const auto simple = [&](const DeviceRequest& request, std::string_view step,
                            std::string_view response) -> std::optional<OnvifError> {
        const auto answer = Call(request);
        if (!answer) return Step(step, answer.error());
        const auto parsed = ParseEmptyAnswer(answer.value(), response);
        if (!parsed) return Step(step, parsed.error());
        ++taken;
        return std::nullopt;
    };
    if (auto error = simple(SetNetworkProtocolsRequest(settings.httpPort), "SetNetworkProtocols",
                            "SetNetworkProtocolsResponse")) {
        return failed(*error);
    }
    // Most cameras move their device service to a new HTTP port at once (a moment after they
    // answered); some only when they restart. The next request tries the new port for a while,
    // then the old one.
    const std::string oldUrl = m_url;
    if (auto url = ParseNumericHttpUrl(m_url); url && url->port != settings.httpPort) {
        url->port = settings.httpPort;
        m_url = FormatHttpUrl(*url);
    }
    std::vector<std::uint32_t> dns;
    if (settings.dns != 0) dns.push_back(settings.dns);
    std::optional<OnvifError> dnsError =
        simple(SetDnsRequest(settings.dnsFromDhcp, dns), "SetDNS", "SetDNSResponse");
    for (int attempt = 0; dnsError && m_url != oldUrl && dnsError->kind == OnvifErrorKind::Unreachable &&
                          attempt < kPortMoveAttempts;
         ++attempt) {
        std::this_thread::sleep_for(kPortMovePause);
        dnsError = simple(SetDnsRequest(settings.dnsFromDhcp, dns), "SetDNS", "SetDNSResponse");
    }
    if (dnsError && m_url != oldUrl && dnsError->kind == OnvifErrorKind::Unreachable) {
        m_url = oldUrl;
        dnsError = simple(SetDnsRequest(settings.dnsFromDhcp, dns), "SetDNS", "SetDNSResponse");
    }
    if (dnsError) return failed(*dnsError);
    if (!settings.dhcp) {
        std::vector<std::uint32_t> gateways;
        if (settings.gateway != 0) gateways.push_back(settings.gateway);
        if (auto error = simple(SetNetworkDefaultGatewayRequest(gateways), "SetNetworkDefaultGateway",
                                "SetNetworkDefaultGatewayResponse")) {
            return failed(*error);
        }
    }
    const auto answer =
        Call(SetNetworkInterfacesRequest(token, settings.dhcp, settings.address, settings.prefixLength));
    if (!answer) return failed(Step("SetNetworkInterfaces", answer.error()));
    const auto reboot = ParseSetNetworkInterfaces(answer.value());
    if (!reboot) return failed(Step("SetNetworkInterfaces", reboot.error()));
    return SetOutcome{reboot.value()};
}

bool OnvifClient::PartlyTaken() const {
    return m_partlyTaken;
}

Result<void> OnvifClient::Reboot() {
    const auto answer = Call(SystemRebootRequest());
    if (!answer) return answer.error();
    return ParseEmptyAnswer(answer.value(), "SystemRebootResponse");
}

Result<void> OnvifClient::SetClockToOurs() {
    const auto answer = Call(SetSystemDateAndTimeRequest(m_options.now()));
    if (!answer) return Step("SetSystemDateAndTime", answer.error());
    const auto parsed = ParseEmptyAnswer(answer.value(), "SetSystemDateAndTimeResponse");
    if (!parsed) return Step("SetSystemDateAndTime", parsed.error());
    // The camera's clock is ours now; a UsernameToken's Created follows it.
    m_clockOffset = std::chrono::seconds(0);
    return {};
}

Result<void> OnvifClient::UseNtpServer(std::string_view server) {
    auto answer = Call(SetNtpRequest(server));
    if (!answer) return Step("SetNTP", answer.error());
    if (const auto parsed = ParseEmptyAnswer(answer.value(), "SetNTPResponse"); !parsed)
        return Step("SetNTP", parsed.error());
    answer = Call(SetSystemDateAndTimeNtpRequest());
    if (!answer) return Step("SetSystemDateAndTime", answer.error());
    if (const auto parsed = ParseEmptyAnswer(answer.value(), "SetSystemDateAndTimeResponse"); !parsed)
        return Step("SetSystemDateAndTime", parsed.error());
    return {};
}

Result<std::vector<std::string>> OnvifClient::GetNtpServers() {
    const auto answer = Call(GetNtpRequest());
    if (!answer) return Step("GetNTP", answer.error());
    return ParseNtp(answer.value());
}

Result<void> OnvifClient::SetPassword(std::string_view user, const util::SecretText& newPassword) {
    auto answer = Call(GetUsersRequest());
    if (!answer) return Step("GetUsers", answer.error());
    const auto users = ParseUsers(answer.value());
    if (!users) return Step("GetUsers", users.error());
    const auto found = std::find_if(users.value().begin(), users.value().end(),
                                    [&](const UserInfo& info) { return info.name == user; });
    if (found == users.value().end())
        return MakeOnvifError(OnvifErrorKind::Fault, "GetUsers: the camera has no user of that name");
    answer = Call(SetUserRequest(user, newPassword, found->level));
    if (!answer) return Step("SetUser", answer.error());
    if (const auto parsed = ParseEmptyAnswer(answer.value(), "SetUserResponse"); !parsed)
        return Step("SetUser", parsed.error());
    return {};
}

}  // namespace korvane::onvif

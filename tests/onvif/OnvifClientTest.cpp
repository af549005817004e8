#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocols/onvif/OnvifClient.h"
#include "tests/onvif/OnvifAnswers.h"
#include "tests/onvif/OnvifTestSupport.h"

namespace korvane::transport {
namespace {

using onviftest::CountingRandom;
using onviftest::Ip;

namespace answers = onvifanswers;
using namespace std::chrono;

// A camera that answers from a script and keeps every request it was sent.
class ScriptedCamera : public HttpTransport, public onviftest::AnswerScript {
public:
    transport::HttpResult<HttpResponse> Post(const HttpRequest& request) override {
        requests.push_back(onviftest::Kept(request));
        const bool digest = !Header(requests.back(), "Authorization").empty();
        const bool token = requests.back().body.find("<wsse:Security") != std::string::npos;
        EXPECT_FALSE(digest && token) << "HTTP Digest and a UsernameToken in one request";
        if (script.empty()) {
            ADD_FAILURE() << "a request beyond the script: " << request.contentType;
            return transport::HttpError{transport::HttpErrorKind::Unreachable, "script ended"};
        }
        auto next = std::move(script.front());
        script.pop_front();
        return next;
    }

    static std::string Header(const onviftest::SentRequest& request, const std::string& name) {
        for (const auto& [key, value] : request.headers) {
            if (key == name) return value;
        }
        return {};
    }
    std::string Action(std::size_t i) const {
        const std::string& type = requests.at(i).contentType;
        const auto slash = type.rfind('/');
        return type.substr(slash + 1, type.size() - slash - 2);
    }

    std::vector<onviftest::SentRequest> requests;
};

// The path part, /onvif/device_service, is the uri in the digest headers and goes into their
// hashes, so changing it invalidates the expected responses.
const std::string kUrl = "http://192.168.1.108/onvif/device_service";
// Realm, nonce and qop are the same as in the SHA-256 challenge below, so what sets the two apart
// is the algorithm and the opaque value.
const std::pair<std::string, std::string> kDigestMd5 = {
    "WWW-Authenticate", R"(Digest realm="cam", qop="auth", nonce="abc123", algorithm=MD5)"};
const std::pair<std::string, std::string> kDigestSha256 = {
    "WWW-Authenticate", R"(Digest realm="cam", qop="auth", nonce="abc123", algorithm=SHA-256, opaque="xyz")"};

onvif::OnvifClientOptions FixedOptions() {
    onvif::OnvifClientOptions options;
    options.now = [] { return system_clock::time_point(sys_days(year(2026) / 12 / 16) + hours(15)); };
    options.random = CountingRandom;
    return options;
}

struct Fixture {
    std::shared_ptr<ScriptedCamera> camera = std::make_shared<ScriptedCamera>();
    onvif::OnvifClient client{kUrl, device::Credentials{"admin", "pass word"}, camera, FixedOptions()};
};

TEST(OnvifClient, OpenCameraNeedsOneRequest) {
    Fixture f;
    f.camera->Answer(200, answers::DeviceInformation());
    const auto info = f.client.GetDeviceInformation();
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ("IPC-B140", info.value().model);
    // One request means that credentials are not offered before a camera asks for them; the two
    // checks at the end show that neither kind of login was sent.
    ASSERT_EQ(1u, f.camera->requests.size());
    EXPECT_EQ(kUrl, f.camera->requests[0].url);
    EXPECT_EQ(
        R"(application/soap+xml; charset=utf-8; action="http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation")",
        f.camera->requests[0].contentType);
    // The content type has a field of its own, so an empty list means there was no Authorization
    // header.
    EXPECT_TRUE(f.camera->requests[0].headers.empty());
    EXPECT_EQ(std::string::npos, f.camera->requests[0].body.find("Security"));
}

// SHA-256 is chosen though MD5 is offered first; the expected response was computed independently
// (RFC 7616's formula over user "admin", realm "cam", nonce "abc123", cnonce 00..0f, nc 1).
TEST(OnvifClient, DigestPrefersSha256AndIsKept) {
    Fixture f;
    // Three challenges in separate headers, the preferred one in the middle, so neither first nor
    // last place can explain the choice. The two calls need three requests: the refused one, its
    // repeat with a digest, and the second call.
    f.camera->Answer(401, "", {kDigestMd5, kDigestSha256, {"WWW-Authenticate", R"(Basic realm="cam")"}});
    f.camera->Answer(200, answers::DeviceInformation());
    f.camera->Answer(200, answers::DeviceInformation());
    ASSERT_TRUE(f.client.GetDeviceInformation());
    ASSERT_TRUE(f.client.GetDeviceInformation());
    ASSERT_EQ(3u, f.camera->requests.size());
    EXPECT_TRUE(f.camera->requests[0].headers.empty());
    EXPECT_EQ(
        R"(Digest username="admin", realm="cam", uri="/onvif/device_service", algorithm=SHA-256, nonce="abc123", )"
        R"(nc=00000001, cnonce="000102030405060708090a0b0c0d0e0f", qop=auth, )"
        R"(response="c2a665e53a2ecc16f6470b87c4f8a5a4557dc58f1da56631515363daa8592a36", opaque="xyz")",
        ScriptedCamera::Header(f.camera->requests[1], "Authorization"));
    // The second call goes straight out with the kept challenge and the next count.
    EXPECT_NE(std::string::npos,
              ScriptedCamera::Header(f.camera->requests[2], "Authorization").find("nc=00000002"));
}

// The first call uses requests 0 and 1. The second sends request 2 with the kept nonce abc123, is
// told that it is stale, and repeats as request 3 with the new nonce. Without such a fresh
// challenge a second 401 means a refused login, as the first case of LoginErrorKinds shows.
TEST(OnvifClient, StaleNonceIsAnsweredAgain) {
    Fixture f;
    f.camera->Answer(401, "", {kDigestMd5});
    f.camera->Answer(200, answers::DeviceInformation());
    f.camera->Answer(401, "",
                     {{"WWW-Authenticate", R"(Digest realm="cam", qop="auth", nonce="new", stale=true)"}});
    f.camera->Answer(200, answers::DeviceInformation());
    ASSERT_TRUE(f.client.GetDeviceInformation());
    const auto again = f.client.GetDeviceInformation();
    ASSERT_TRUE(again) << again.error().text;
    ASSERT_EQ(4u, f.camera->requests.size());
    EXPECT_NE(std::string::npos,
              ScriptedCamera::Header(f.camera->requests[3], "Authorization").find("nonce=\"new\""));
}

// Created follows the camera's clock (an hour and seven seconds ahead of ours); the password digest
// Base64(SHA-1(nonce 00..0f + "2026-12-16T16:00:07Z" + "pass word")) was computed independently.
TEST(OnvifClient, UsernameTokenOnNotAuthorizedFollowsTheCameraClock) {
    Fixture f;
    // There is no WWW-Authenticate header here; the fault in the body is what leads the client to
    // a UsernameToken.
    f.camera->Answer(400, answers::NotAuthorized());
    // The camera's 16:00:07 against our fixed 15:00:00 is an offset of 3607 seconds, and Created
    // must show the camera's time.
    f.camera->Answer(200, answers::SystemDateAndTime(2026, 12, 16, 16, 0, 7));
    f.camera->Answer(200, answers::DeviceInformation());
    f.camera->Answer(200, answers::DeviceInformation());
    const auto info = f.client.GetDeviceInformation();
    ASSERT_TRUE(info) << info.error().text;
    ASSERT_EQ(3u, f.camera->requests.size());
    EXPECT_EQ("GetSystemDateAndTime", f.camera->Action(1));
    // The clock is asked without a login, since a token could not be dated correctly before the
    // answer is known.
    EXPECT_EQ(std::string::npos, f.camera->requests[1].body.find("Security"));
    const std::string& body = f.camera->requests[2].body;
    // One unbroken string fixes the order of the elements, the namespaces and the values together.
    // The nonce is the Base64 text of the bytes 00 to 0f, whereas the digest was made from the
    // bytes themselves.
    EXPECT_NE(
        std::string::npos,
        body.find(
            R"(<s:Header><wsse:Security s:mustUnderstand="1" xmlns:wsse="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd" )"
            R"(xmlns:wsu="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">)"
            R"(<wsse:UsernameToken><wsse:Username>admin</wsse:Username><wsse:Password )"
            R"(Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest">)"
            R"(d8nn2efI0mmHmM7KDgM048O6Fek=</wsse:Password><wsse:Nonce )"
            R"(EncodingType="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary">)"
            R"(AAECAwQFBgcICQoLDA0ODw==</wsse:Nonce><wsu:Created>2026-12-16T16:00:07Z</wsu:Created>)"
            R"(</wsse:UsernameToken></wsse:Security></s:Header><s:Body><tds:GetDeviceInformation/>)"))
        << body;
    EXPECT_TRUE(f.camera->requests[2].headers.empty());
    // Kept: the next call carries the token at once, and the clock is not asked again.
    ASSERT_TRUE(f.client.GetDeviceInformation());
    ASSERT_EQ(4u, f.camera->requests.size());
    EXPECT_NE(std::string::npos, f.camera->requests[3].body.find("<wsse:Security"));
}

TEST(OnvifClient, LoginErrorKinds) {
    struct Case {
        const char* what;
        std::vector<std::pair<long, std::vector<std::pair<std::string, std::string>>>>
            answers;  // status, headers
        std::vector<std::string> bodies;
        onvif::OnvifErrorKind kind;
        std::size_t requests;
    };
    const std::string html =
        "<html><head><title>401 Unauthorized</title></head><body>Unauthorized</body></html>";
    const std::vector<Case> cases = {
        {"digest refused twice",
         {{401, {kDigestMd5}}, {401, {kDigestMd5}}},
         {"", ""},
         onvif::OnvifErrorKind::LoginRefused,
         2},
        {"only Basic: the password never leaves",
         {{401, {{"WWW-Authenticate", R"(Basic realm="IPC")"}}}},
         {html},
         onvif::OnvifErrorKind::BasicOnly,
         1},
        {"only Digest without qop: no response is computed",
         {{401, {{"WWW-Authenticate", R"(Digest realm="IPC", nonce="n1", algorithm=MD5)"}}}},
         {html},
         onvif::OnvifErrorKind::DigestWithoutQop,
         1},
        {"an HTML 401 without a challenge", {{401, {}}}, {html}, onvif::OnvifErrorKind::LoginRefused, 1},
        {"only a scheme we do not speak",
         {{401, {{"WWW-Authenticate", "Negotiate"}}}},
         {""},
         onvif::OnvifErrorKind::LoginRefused,
         1},
        {"UsernameToken refused",
         {{400, {}}, {200, {}}, {400, {}}},
         {answers::NotAuthorized(), answers::SystemDateAndTime(2026, 12, 16, 15, 0, 0),
          answers::NotAuthorized()},
         onvif::OnvifErrorKind::LoginRefused,
         3},
        {"UsernameToken after a clock the camera keeps to itself",
         {{500, {}}, {401, {}}, {500, {}}},
         {answers::NotAuthorized(), html, answers::NotAuthorized()},
         onvif::OnvifErrorKind::LoginRefused,
         3},
        {"not authorized after a digest login",
         {{401, {kDigestSha256}}, {400, {}}},
         {"", answers::NotAuthorized()},
         onvif::OnvifErrorKind::LoginRefused,
         2},
        {"another fault",
         {{500, {}}},
         {answers::Fault("SOAP-ENV:Receiver", "ter:ActionNotSupported", "Not supported")},
         onvif::OnvifErrorKind::Fault,
         1},
        {"a server error page", {{500, {}}}, {html}, onvif::OnvifErrorKind::BadAnswer, 1},
        {"200 with HTML", {{200, {}}}, {html}, onvif::OnvifErrorKind::BadAnswer, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            f.camera->Answer(c.answers[i].first, c.bodies[i], c.answers[i].second);
        const auto result = f.client.GetDeviceInformation();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(c.kind, result.error().kind) << c.what << ": " << result.error().text;
        EXPECT_EQ(c.requests, f.camera->requests.size()) << c.what;
    }

    Fixture basic;
    basic.camera->Answer(401, "", {{"WWW-Authenticate", R"(Basic realm="IPC")"}});
    EXPECT_NE(std::string::npos, basic.client.GetDeviceInformation().error().text.find("in the clear"));

    Fixture fault;
    fault.camera->Answer(500, answers::Fault("SOAP-ENV:Receiver", "ter:ActionNotSupported", "Not supported"));
    EXPECT_EQ("Not supported", fault.client.GetDeviceInformation().error().text);
}

TEST(OnvifClient, WithoutCredentialsNoLoginIsTried) {
    auto camera = std::make_shared<ScriptedCamera>();
    onvif::OnvifClient client(kUrl, device::Credentials{}, camera, FixedOptions());
    camera->Answer(401, "", {kDigestMd5});
    EXPECT_EQ(onvif::OnvifErrorKind::LoginRefused, client.GetDeviceInformation().error().kind);
    camera->Answer(400, answers::NotAuthorized());
    EXPECT_EQ(onvif::OnvifErrorKind::LoginRefused, client.GetDeviceInformation().error().kind);
    EXPECT_EQ(2u, camera->requests.size());
}

TEST(OnvifClient, TransportErrorsPassThrough) {
    using onvif::OnvifErrorKind;
    using transport::HttpErrorKind;
    const std::pair<HttpErrorKind, OnvifErrorKind> cases[] = {
        {HttpErrorKind::Unreachable, OnvifErrorKind::Unreachable},
        {HttpErrorKind::Timeout, OnvifErrorKind::Timeout},
        {HttpErrorKind::TooLarge, OnvifErrorKind::TooLarge},
        {HttpErrorKind::BadAnswer, OnvifErrorKind::BadAnswer},
    };
    for (const auto& [http, expected] : cases) {
        Fixture f;
        f.camera->script.emplace_back(transport::HttpError{http, "no route to host"});
        const auto answer = f.client.GetDeviceInformation();
        ASSERT_FALSE(answer);
        EXPECT_EQ(expected, answer.error().kind);
        EXPECT_EQ("no route to host", answer.error().text);
    }
}

TEST(OnvifClient, NetworkSettingsGathered) {
    Fixture f;
    f.camera->Answer(200, answers::NetworkInterfaces());
    f.camera->Answer(200, answers::NetworkDefaultGateway());
    f.camera->Answer(200, answers::Dns());
    f.camera->Answer(200, answers::NetworkProtocols(8080));
    const auto settings = f.client.GetNetworkSettings();
    ASSERT_TRUE(settings) << settings.error().text;
    const onvif::NetworkSettings& s = settings.value();
    EXPECT_EQ("eth0", s.interfaceToken);
    EXPECT_EQ("00:12:34:56:78:9a", s.hwAddress);
    EXPECT_FALSE(s.dhcp);
    EXPECT_EQ(Ip(192, 168, 1, 108), s.address);
    EXPECT_EQ(24u, s.prefixLength);
    EXPECT_EQ(Ip(192, 168, 1, 1), s.gateway);
    EXPECT_FALSE(s.dnsFromDhcp);
    EXPECT_EQ(Ip(8, 8, 8, 8), s.dns);
    EXPECT_EQ(8080, s.httpPort);
    const std::vector<std::string> expected = {"GetNetworkInterfaces", "GetNetworkDefaultGateway", "GetDNS",
                                               "GetNetworkProtocols"};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], f.camera->Action(i));
}

TEST(OnvifClient, SetNetworkSettingsInOrderWithInterfacesLast) {
    onvif::NetworkSettings settings;
    settings.interfaceToken = "eth0";
    settings.address = Ip(192, 168, 1, 50);
    settings.prefixLength = 24;
    settings.gateway = Ip(192, 168, 1, 1);
    settings.dns = Ip(8, 8, 4, 4);
    settings.httpPort = 8080;
    {
        Fixture f;
        f.camera->Answer(200, answers::Empty("SetNetworkProtocolsResponse"));
        f.camera->Answer(200, answers::Empty("SetDNSResponse"));
        f.camera->Answer(200, answers::Empty("SetNetworkDefaultGatewayResponse"));
        f.camera->Answer(200, answers::SetNetworkInterfaces(true));
        const auto outcome = f.client.SetNetworkSettings(settings);
        ASSERT_TRUE(outcome) << outcome.error().text;
        EXPECT_TRUE(outcome.value().rebootNeeded);
        const std::vector<std::string> expected = {"SetNetworkProtocols", "SetDNS",
                                                   "SetNetworkDefaultGateway", "SetNetworkInterfaces"};
        ASSERT_EQ(expected.size(), f.camera->requests.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], f.camera->Action(i));
        EXPECT_NE(std::string::npos,
                  f.camera->requests[3].body.find("<tt:Address>192.168.1.50</tt:Address>"));
    }
    {
        // DHCP: no gateway of ours; the first error ends the sequence and names its step.
        settings.dhcp = true;
        Fixture f;
        f.camera->Answer(200, answers::Empty("SetNetworkProtocolsResponse"));
        f.camera->Answer(500, answers::Fault("SOAP-ENV:Sender", "ter:InvalidArgVal", "Bad DNS"));
        const auto outcome = f.client.SetNetworkSettings(settings);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(onvif::OnvifErrorKind::Fault, outcome.error().kind);
        EXPECT_EQ("SetDNS: Bad DNS", outcome.error().text);
        EXPECT_EQ(2u, f.camera->requests.size());

        Fixture ok;
        ok.camera->Answer(200, answers::Empty("SetNetworkProtocolsResponse"));
        ok.camera->Answer(200, answers::Empty("SetDNSResponse"));
        ok.camera->Answer(200, answers::SetNetworkInterfaces(false));
        const auto dhcp = ok.client.SetNetworkSettings(settings);
        ASSERT_TRUE(dhcp) << dhcp.error().text;
        EXPECT_FALSE(dhcp.value().rebootNeeded);
        EXPECT_EQ("SetNetworkInterfaces", ok.camera->Action(2));
        EXPECT_NE(std::string::npos, ok.camera->requests[2].body.find("<tt:DHCP>true</tt:DHCP>"));
    }
}

TEST(OnvifClient, AFailedChangeSaysWhetherTheCameraMayHaveTakenPartOfIt) {
    onvif::NetworkSettings settings;
    settings.interfaceToken = "eth0";
    settings.address = Ip(192, 168, 1, 50);
    settings.prefixLength = 24;
    settings.httpPort = 80;
    const auto timeout = [](ScriptedCamera& camera) {
        camera.script.emplace_back(transport::HttpError{transport::HttpErrorKind::Timeout, "late"});
    };
    const auto refusal = [](ScriptedCamera& camera) {
        camera.Answer(500, answers::Fault("SOAP-ENV:Receiver", "ter:Action", "not now"));
    };
    const auto unreadable = [](ScriptedCamera& camera) { camera.Answer(200, "<not soap"); };
    const auto taken = [](ScriptedCamera& camera) {
        camera.Answer(200, answers::Empty("SetNetworkProtocolsResponse"));
    };
    const struct {
        const char* what;
        std::vector<std::function<void(ScriptedCamera&)>> answers;
        bool chooseInterface;
        bool partlyTaken;
    } cases[] = {
        {"the first Set refused", {refusal}, false, false},
        {"the first Set unanswered", {timeout}, false, true},
        {"the first Set answered unreadably", {unreadable}, false, true},
        {"SetDNS refused after SetNetworkProtocols", {taken, refusal}, false, true},
        {"the interface not found before any Set", {timeout}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (const auto& answer : c.answers) answer(*f.camera);
        onvif::NetworkSettings asked = settings;
        if (c.chooseInterface) asked.interfaceToken.clear();
        ASSERT_FALSE(f.client.SetNetworkSettings(asked));
        EXPECT_EQ(c.partlyTaken, f.client.PartlyTaken());
        EXPECT_EQ(c.answers.size(), f.camera->requests.size());
    }
}

TEST(OnvifClient, Reboot) {
    Fixture f;
    f.camera->Answer(200, answers::SystemReboot());
    EXPECT_TRUE(f.client.Reboot());
    // The operation is named SystemReboot on the wire, unlike the client's method.
    EXPECT_EQ("SystemReboot", f.camera->Action(0));
}

}  // namespace
}  // namespace korvane::transport

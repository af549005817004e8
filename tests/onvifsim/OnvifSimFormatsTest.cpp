// The ONVIF side of korvane-camsim without a network: probes read, answers written, logins checked.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "tools/camsim/Digests.h"
#include "tools/camsim/OnvifDevice.h"
#include "tools/camsim/WsDiscovery.h"
#include "tools/camsim/XmlNames.h"

namespace korvane::camsim {
namespace {

using namespace std::chrono_literals;

// Wraps keys, a run of JSON members without braces, into a list of one ONVIF camera: "auth":
// "none" becomes [{"protocol": "onvif", "auth": "none"}], and empty keys add no comma. A refused
// list is recorded as a failure and a default SimCamera returned, so the calling test never reads
// an empty optional.
SimCamera OnvifCamera(const std::string& keys) {
    std::string error;
    auto cameras = CamerasFromJson(R"([{"protocol": "onvif")" + (keys.empty() ? "" : ", " + keys) + "}]",
                                   CameraDefaults{}, &error);
    EXPECT_TRUE(cameras.has_value()) << error;
    return cameras && !cameras->empty() ? cameras->front() : SimCamera{};
}

// Sha1 hands back raw bytes, which are spelled out here for comparison. The casts keep bytes from
// 0x80 up positive where char is signed: 0xa9 must give the indices 10 and 9, hence "a9", while a
// negative value would read in front of the table.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 0xF]);
    }
    return out;
}

TEST(OnvifSimDigests, KnownAnswers) {
    // RFC 1321 A.5, FIPS 180-2 appendix B ("abc"), RFC 4648 section 10.
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Hex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The rows run through each remainder of the length by three: "f" and "foob" leave one byte
    // over and take two padding signs, "fo" and "fooba" leave two and take one, and "", "foo" and
    // "foobar" need none.
    const std::pair<const char*, const char*> base64[] = {{"", ""},
                                                          {"f", "Zg=="},
                                                          {"fo", "Zm8="},
                                                          {"foo", "Zm9v"},
                                                          {"foob", "Zm9vYg=="},
                                                          {"fooba", "Zm9vYmE="},
                                                          {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : base64) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        // The first row decodes to an empty string, which is a success. A refusal falls back to
        // "?", which no row expects, so it cannot pass for that row.
        EXPECT_EQ(Base64Decode(encoded).value_or("?"), plain);
    }
    // Each text breaks the form in its own way: padding too short for a group of four, a lone
    // character that holds just 6 bits, a blank between groups, data after the padding, and a
    // padding sign ahead of a data character.
    for (const char* bad : {"Zg=", "Z===", "Zm9v YmFy", "Zg==Zg==", "Zm=v"})
        EXPECT_FALSE(Base64Decode(bad)) << bad;
}

// The first argument of DigestResponse picks the hash: false gives MD5 with 32 hex digits, true
// SHA-256 with 64. The count is passed as its eight-digit text because that text is hashed.
// UsernameTokenDigest takes the nonce decoded, since the digest covers its raw bytes, followed by
// the creation time and the password.
TEST(OnvifSimDigests, LoginDigestsMatchPublishedExamples) {
    // RFC 7616 section 3.9.1.
    const char* nonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
    const char* cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
    EXPECT_EQ(DigestResponse(false, "Mufasa", "http-auth@example.org", "Circle of Life", "GET",
                             "/dir/index.html", nonce, "00000001", cnonce),
              "8ca523f5e9506fed4657c9700eebdbec");
    EXPECT_EQ(DigestResponse(true, "Mufasa", "http-auth@example.org", "Circle of Life", "GET",
                             "/dir/index.html", nonce, "00000001", cnonce),
              "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
    // The ONVIF Application Programmer's Guide's UsernameToken example.
    EXPECT_EQ(UsernameTokenDigest(*Base64Decode("LKqI6G/AikKCQrN0zqZFlg=="), "2010-09-16T07:50:45Z",
                                  "userpassword"),
              "tuOSpGlFlIXsozq4HFNeeGeFLEI=");
}

// Each row fixes two decisions. ParseProbe gives a value if a Probe of the discovery namespace and
// a MessageID are there; wantsCameras then tells whether the Types, with their prefixes resolved
// to namespaces, name something an ONVIF camera is. A Probe without Types asks for any device, so
// cameras are wanted.
TEST(OnvifSimProbe, ProbesAreReadByNamespaceWhateverThePrefixesAndLayout) {
    const struct {
        const char* name;
        std::string xml;
        bool probe;
        bool wantsCameras;
    } cases[] = {
        {"prefixes, one line",
         R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing"><s:Header><a:MessageID>uuid:1</a:MessageID><a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action></s:Header><s:Body><Probe xmlns="http://schemas.xmlsoap.org/ws/2005/04/discovery"><Types xmlns:x="http://www.onvif.org/ver10/network/wsdl">x:NetworkVideoTransmitter</Types></Probe></s:Body></s:Envelope>)",
         true, true},
        {"default namespaces, indented",
         "<?xml version=\"1.0\"?>\n<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\">\n  "
         "<Header>\n    "
         "<MessageID xmlns=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">\n      uuid:1\n    "
         "</MessageID>\n  "
         "</Header>\n  <Body>\n    <Probe xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">\n      "
         "<Types xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">\n        tds:Device\n      </Types>\n "
         "   "
         "</Probe>\n  </Body>\n</Envelope>\n",
         true, true},
        {"no Types",
         R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery"><e:Header><w:MessageID>uuid:1</w:MessageID></e:Header><e:Body><d:Probe/></e:Body></e:Envelope>)",
         true, true},
        {"a printer is wanted",
         R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" xmlns:p="http://schemas.microsoft.com/windows/2006/08/wdp/print"><e:Header><w:MessageID>uuid:1</w:MessageID></e:Header><e:Body><d:Probe><d:Types>p:PrintDeviceType</d:Types></d:Probe></e:Body></e:Envelope>)",
         true, false},
        {"Device of another namespace",
         R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" xmlns:o="urn:other"><e:Header><w:MessageID>uuid:1</w:MessageID></e:Header><e:Body><d:Probe><d:Types>o:Device</d:Types></d:Probe></e:Body></e:Envelope>)",
         true, false},
        {"Probe in the wrong namespace",
         R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="urn:not-discovery"><e:Header><w:MessageID>uuid:1</w:MessageID></e:Header><e:Body><d:Probe/></e:Body></e:Envelope>)",
         false, false},
        {"no MessageID",
         R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery"><e:Body><d:Probe/></e:Body></e:Envelope>)",
         false, false},
        {"cut short", R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"><e:Body><d:Pro)",
         false, false},
    };
    for (const auto& c : cases) {
        const auto probe = ParseProbe(c.xml);
        EXPECT_EQ(probe.has_value(), c.probe) << c.name;
        if (probe) {
            // The indented row has line breaks and blanks around the id, so this also shows that
            // it is trimmed. Stray blanks would keep a prober from pairing the answer with its
            // probe.
            EXPECT_EQ(probe->messageId, "uuid:1") << c.name;
            EXPECT_EQ(probe->wantsCameras, c.wantsCameras) << c.name;
        }
    }
    // A ProbeMatch is no probe, and neither is what a hostile camera sends.
    std::mt19937 random(1);
    SimCamera camera = OnvifCamera(R"("hostile": "malformed")");
    EXPECT_FALSE(ParseProbe(BuildProbeMatch(camera, "uuid:1", 1, "urn:uuid:2")));
    for (const auto& answer : BuildHostileAnswers(camera, "uuid:1", random)) EXPECT_FALSE(ParseProbe(answer));
}

// The answer is parsed back and its elements looked up by namespace and local name, so the
// writer's prefixes and layout may change. Types is the exception: it holds qualified names as
// text, so there the prefixes dn and tds are part of the expected value.
TEST(OnvifSimProbe, ProbeMatchCarriesTheCamerasEndpointScopesAndServiceAddress) {
    const SimCamera camera = OnvifCamera(
        R"("name": "Hof & Tor", "hardware": "K/100", "ip": "192.168.1.40", "httpPort": 8080, "endpoint": "urn:uuid:00000000-0000-4000-8000-000000000040")");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(BuildProbeMatch(camera, "uuid:probe", 7, "urn:uuid:answer").c_str()));
    const auto envelope = FirstElement(document);
    const auto header = Child(envelope, kSoap12, "Header");
    EXPECT_EQ(TrimmedText(Child(header, kAddressing, "RelatesTo")), "uuid:probe");
    EXPECT_EQ(TrimmedText(Child(header, kAddressing, "Action")),
              "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches");
    const auto match =
        Child(Child(Child(envelope, kSoap12, "Body"), kDiscovery, "ProbeMatches"), kDiscovery, "ProbeMatch");
    EXPECT_EQ(TrimmedText(Child(Child(match, kAddressing, "EndpointReference"), kAddressing, "Address")),
              "urn:uuid:00000000-0000-4000-8000-000000000040");
    EXPECT_EQ(TrimmedText(Child(match, kDiscovery, "Types")), "dn:NetworkVideoTransmitter tds:Device");
    const std::string scopes = TrimmedText(Child(match, kDiscovery, "Scopes"));
    // A blank becomes %20 and the ampersand %26. Scopes are separated by blanks, so an unescaped
    // one would split the name into several scopes; the blank at the end of the searched text
    // checks that the scope stops right there.
    EXPECT_NE(scopes.find("onvif://www.onvif.org/name/Hof%20%26%20Tor "), std::string::npos) << scopes;
    EXPECT_NE(scopes.find("onvif://www.onvif.org/hardware/K%2F100 "), std::string::npos) << scopes;
    EXPECT_EQ(TrimmedText(Child(match, kDiscovery, "XAddrs")),
              "http://192.168.1.40:8080/onvif/device_service");
    EXPECT_EQ(TrimmedText(Child(match, kDiscovery, "MetadataVersion")), "1");
}

TEST(OnvifSimProbe, HostileAnswersAreWhatTheyClaim) {
    std::mt19937 random(3);
    // Builds the answers of a camera of the given hostile kind, which must be exactly one. If
    // there is none, an empty string is returned so that front() is not called on an empty vector.
    // The engine is captured by reference, so each call goes on where the last one stopped.
    const auto one = [&](const char* kind) {
        const auto answers =
            BuildHostileAnswers(OnvifCamera(std::string(R"("hostile": ")") + kind + "\""), "u:1", random);
        EXPECT_EQ(answers.size(), 1u) << kind;
        return answers.empty() ? std::string() : answers.front();
    };
    const std::string huge = one("huge");
    EXPECT_GT(huge.size(), 63000u);
    // 65507 bytes is the most a UDP datagram over IPv4 can carry: 65535 less 20 for the IP header
    // and 8 for the UDP header. A longer answer could not be sent at all.
    EXPECT_LE(huge.size(), 65507u);
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(huge.c_str()));
    std::string nested;
    for (int i = 0; i < 5000; ++i) nested += "<d:X>";
    EXPECT_NE(one("deep").find(nested + "</d:X>"), std::string::npos);
    const std::string entity = one("entity");
    // The search ends after two references, so repeated use of e9 is required without fixing how
    // often. The next check makes sure that the Scopes element refers to e10, since a definition
    // that nothing refers to would not be expanded.
    EXPECT_NE(entity.find("<!ENTITY e10 \"&e9;&e9;"), std::string::npos);
    EXPECT_NE(entity.find("<d:Scopes>&e10;</d:Scopes>"), std::string::npos);
    const auto flood =
        BuildHostileAnswers(OnvifCamera(R"("hostile": "flood", "floodCount": 50)"), "u:1", random);
    ASSERT_EQ(flood.size(), 50u);
    // Both answers are cut at the endpoint address, because a difference earlier in the text, such
    // as in a message id, would not show that the flood pretends to be different devices.
    EXPECT_NE(flood[0].substr(flood[0].find("<wsa:Address>")),
              flood[1].substr(flood[1].find("<wsa:Address>")));
}

// --- the device service -----------------------------------------------------------------------

const auto kNow = std::chrono::system_clock::from_time_t(1700000000);  // 2023-11-14T22:13:20Z

// Builds a request as if it had already been read from a connection, so the device tests skip
// ParseHttpRequest. The prefixes tds and tt are declared on the Envelope, which is why the bodies
// can use them; header carries the login token, if there is one.
HttpRequest Soap(const std::string& body, const std::string& header = {}) {
    HttpRequest request;
    request.method = "POST";
    request.target = "/onvif/device_service";
    request.headers = {{"content-type", "application/soap+xml"}};
    request.body =
        R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema"><s:Header>)" +
        header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
    return request;
}

// A WS-Security login with a hashed password. The nonce goes into the digest as raw bytes but into
// the XML as Base64. created is hashed as text, so the very same string must stand in Created;
// another spelling of the same moment would not match. Created belongs to a different namespace
// from its neighbours and redeclares the default one.
std::string Token(const std::string& user, const std::string& password, const std::string& created,
                  const std::string& nonce = "0123456789abcdef") {
    return R"(<Security xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"><UsernameToken><Username>)" +
           user +
           R"(</Username><Password Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest">)" +
           UsernameTokenDigest(nonce, created, password) + "</Password><Nonce>" + Base64Encode(nonce) +
           R"(</Nonce><Created xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">)" +
           created + "</Created></UsernameToken></Security>";
}

std::string Text(const std::string& xml, const char* local) {
    pugi::xml_document document;
    document.load_string(xml.c_str());
    const auto node = document.find_node([&](const pugi::xml_node& n) { return LocalName(n) == local; });
    return TrimmedText(node);
}

// The subcode of a SOAP fault.
std::string FaultCode(const std::string& xml) {
    pugi::xml_document document;
    document.load_string(xml.c_str());
    // A SOAP 1.2 fault has one Value directly under Code and another under Subcode. Finding the
    // Subcode first gets the specific code; a plain search for Value would stop at the general
    // one.
    const auto subcode =
        document.find_node([](const pugi::xml_node& n) { return LocalName(n) == "Subcode"; });
    return TrimmedText(ChildNamed(subcode, "Value"));
}

const char* kInfo = "<tds:GetDeviceInformation/>";

// The camera demands Digest, yet a request without credentials gets 200, which lets a client work
// out the offset before it makes its first token. 22:13:20 less 3600 seconds is 21:13:20 on the
// same day.
TEST(OnvifSimDevice, ClockIsShiftedByTheOffsetAndNeedsNoLogin) {
    SimCamera camera = OnvifCamera(R"("auth": "digest", "clockOffsetSeconds": -3600)");
    OnvifDevice device(1);
    const auto answer = device.Handle(camera, Soap("<tds:GetSystemDateAndTime/>"), kNow);
    EXPECT_EQ(answer.response.status, 200);
    EXPECT_EQ(answer.auth, "none");
    const std::string& body = answer.response.body;
    EXPECT_NE(
        body.find("<tt:Hour>21</tt:Hour><tt:Minute>13</tt:Minute><tt:Second>20</tt:Second></tt:Time><tt:Date>"
                  "<tt:Year>2023</tt:Year><tt:Month>11</tt:Month><tt:Day>14</tt:Day>"),
        std::string::npos)
        << body;
}

// The camera's clock is 100 seconds ahead of kNow, so it stands at 22:15:00. A token made at
// 22:14:56.250 is 3.75 seconds old and passes, one 4 seconds ahead passes too, and 7 seconds is
// too far. A token on the computer's own clock is 100 seconds old and fails, so a client has to
// read the camera's clock first.
TEST(OnvifSimDevice, UsernameTokenMustMatchAndBeCreatedWithinFiveSecondsOfTheCamerasClock) {
    SimCamera camera =
        OnvifCamera(R"("auth": "wsse", "user": "op", "password": "pw", "clockOffsetSeconds": 100)");
    OnvifDevice device(1);
    const struct {
        const char* name;
        std::string token;
        int status;
    } cases[] = {
        {"on time", Token("op", "pw", IsoUtc(kNow + 100s)), 200},
        {"4 s early, with milliseconds", Token("op", "pw", "2023-11-14T22:14:56.250Z"), 200},
        {"4 s late", Token("op", "pw", IsoUtc(kNow + 104s)), 200},
        {"7 s late", Token("op", "pw", IsoUtc(kNow + 107s)), 400},
        {"the computer's clock", Token("op", "pw", IsoUtc(kNow)), 400},
        {"wrong password", Token("op", "px", IsoUtc(kNow + 100s)), 400},
        {"wrong user", Token("other", "pw", IsoUtc(kNow + 100s)), 400},
        {"no token", "", 400},
    };
    for (const auto& c : cases) {
        const auto answer = device.Handle(camera, Soap(kInfo, c.token), kNow);
        EXPECT_EQ(answer.response.status, c.status) << c.name;
        if (c.status == 200) {
            EXPECT_EQ(answer.auth, "wsse") << c.name;
            EXPECT_EQ(Text(answer.response.body, "SerialNumber"), "ONVSIM0000001") << c.name;
        } else {
            EXPECT_EQ(answer.auth, "refused") << c.name;
            EXPECT_EQ(FaultCode(answer.response.body), "ter:NotAuthorized") << c.name;
        }
    }
}

// Answers the camera's challenge as a client would.
std::string Authorization(const HttpResponse& challenge, bool sha256, const std::string& password,
                          const std::string& nc) {
    std::string nonce;
    for (const auto& [name, value] : challenge.headers) {
        // There is one WWW-Authenticate header for each algorithm. For SHA-256 the one that names
        // it is taken, for MD5 the one that does not, so the nonce comes from the offer that is
        // being answered.
        if (name != "WWW-Authenticate" || (value.find("SHA-256") != std::string::npos) != sha256) continue;
        const auto start = value.find("nonce=\"") + 7;
        nonce = value.substr(start, value.find('"', start) - start);
    }
    // The camera recomputes the response from the fields written here, so realm, uri, nonce, nc
    // and cnonce must be the same in the header text and in the DigestResponse call. Changing one
    // place alone makes every login fail.
    return std::string("Digest username=\"admin\", realm=\"Korvane Sim\", nonce=\"") + nonce +
           "\", uri=\"/onvif/device_service\", algorithm=" + (sha256 ? "SHA-256" : "MD5") +
           ", qop=auth, nc=" + nc + ", cnonce=\"c1\", response=\"" +
           DigestResponse(sha256, "admin", "Korvane Sim", password, "POST", "/onvif/device_service", nonce,
                          nc, "c1") +
           "\"";
}

TEST(OnvifSimDevice, DigestLoginOffersBothAlgorithmsAndTracksTheNonceCount) {
    SimCamera camera = OnvifCamera(R"("auth": "digest", "html401": true)");
    OnvifDevice device(1);
    const auto challenge = device.Handle(camera, Soap(kInfo), kNow);
    ASSERT_EQ(challenge.response.status, 401);
    // Two challenges and one further header. The count is asserted because the headers are read by
    // index below; SHA-256 comes first, so a client that takes the first offer it understands gets
    // the stronger hash.
    ASSERT_EQ(challenge.response.headers.size(), 3u);
    EXPECT_NE(challenge.response.headers[0].second.find("algorithm=SHA-256"), std::string::npos);
    EXPECT_NE(challenge.response.headers[1].second.find("algorithm=MD5"), std::string::npos);
    EXPECT_NE(challenge.response.headers[1].second.find("qop=\"auth\""), std::string::npos);
    EXPECT_EQ(challenge.response.body.rfind("<!DOCTYPE html>", 0), 0u);

    // The order of the rows matters, since the device remembers the counts. Count 1 is used up by
    // the first login, so its repeat is refused, and that refusal must not spoil the counts 2 and
    // 3 after it.
    const struct {
        bool sha256;
        const char* nc;
        int status;
    } logins[] = {
        {true, "00000001", 200},
        {true, "00000001", 401},  // the same count again: a replay
        {false, "00000002", 200},
        {false, "00000003", 200},
    };
    for (const auto& login : logins) {
        HttpRequest request = Soap(kInfo);
        request.headers.emplace_back("authorization",
                                     Authorization(challenge.response, login.sha256, "admin", login.nc));
        const auto answer = device.Handle(camera, request, kNow + 1s);
        EXPECT_EQ(answer.response.status, login.status) << login.nc;
        EXPECT_EQ(answer.auth, login.status == 200 ? "digest" : "refused") << login.nc;
    }
    // Count 9 is above all counts used so far, so the password is the one reason left for this
    // refusal.
    HttpRequest wrong = Soap(kInfo);
    wrong.headers.emplace_back("authorization",
                               Authorization(challenge.response, false, "nimda", "00000009"));
    EXPECT_EQ(device.Handle(camera, wrong, kNow).response.status, 401);
    // An old nonce is stale.
    wrong.headers.back().second = Authorization(challenge.response, false, "admin", "0000000a");
    // The password is right now and the count, a in hexadecimal or 10, is new, which leaves the
    // ten minutes as the reason. stale=true tells a client to repeat the login with the new nonce
    // instead of asking the user for a password again.
    const auto stale = device.Handle(camera, wrong, kNow + 10min);
    EXPECT_EQ(stale.response.status, 401);
    EXPECT_NE(stale.response.headers[0].second.find("stale=true"), std::string::npos);
    // A WS-Security token does not open a Digest-only camera.
    EXPECT_EQ(device.Handle(camera, Soap(kInfo, Token("admin", "admin", IsoUtc(kNow))), kNow).response.status,
              401);
}

TEST(OnvifSimDevice, BasicCameraOffersOnlyBasic) {
    SimCamera camera = OnvifCamera(R"("auth": "basic")");
    OnvifDevice device(1);
    // The token is correct for this user and password, so the 401 shows that the kind of login
    // decides here, not the credentials.
    const auto refused = device.Handle(camera, Soap(kInfo, Token("admin", "admin", IsoUtc(kNow))), kNow);
    EXPECT_EQ(refused.response.status, 401);
    ASSERT_EQ(refused.response.headers.size(), 1u);
    EXPECT_EQ(refused.response.headers[0].second, "Basic realm=\"Korvane Sim\"");
    HttpRequest request = Soap(kInfo);
    request.headers.emplace_back("authorization", "Basic " + Base64Encode("admin:admin"));
    const auto answer = device.Handle(camera, request, kNow);
    EXPECT_EQ(answer.response.status, 200);
    EXPECT_EQ(answer.auth, "basic");
}

// Handle leaves the address in the given camera as it was and returns the new record in network,
// for the caller to put in place. With rebootNeeded the test takes the record from the answer to
// SystemReboot, so both calls must go to the same device and camera.
TEST(OnvifSimDevice, SetNetworkInterfacesMovesAtOnceOrAfterTheReboot) {
    const std::string set =
        "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth0</"
        "tds:InterfaceToken><tds:NetworkInterface><tt:Enabled>"
        "true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Manual><tt:Address>10.1.0.9</tt:Address>"
        "<tt:PrefixLength>16</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:IPv4></"
        "tds:NetworkInterface>"
        "</tds:SetNetworkInterfaces>";
    for (const bool rebootNeeded : {false, true}) {
        SimCamera camera =
            OnvifCamera(std::string(R"("auth": "none", "ip": "192.168.1.9", "rebootNeeded": )") +
                        (rebootNeeded ? "true" : "false"));
        OnvifDevice device(1);
        const auto answer = device.Handle(camera, Soap(set), kNow);
        EXPECT_EQ(answer.response.status, 200);
        EXPECT_EQ(Text(answer.response.body, "RebootNeeded"), rebootNeeded ? "true" : "false");
        EXPECT_EQ(answer.values, "token=eth0 ipv4=10.1.0.9/16 dhcp=false");
        EXPECT_EQ(device::ReadText(camera.record.ip), "192.168.1.9");
        const auto moved =
            rebootNeeded ? device.Handle(camera, Soap("<tds:SystemReboot/>"), kNow).network : answer.network;
        ASSERT_TRUE(moved.has_value()) << rebootNeeded;
        EXPECT_EQ(device::ReadText(moved->ip), "10.1.0.9");
        EXPECT_EQ(device::ReadText(moved->mask), "255.255.0.0");
    }
    SimCamera camera = OnvifCamera(R"("auth": "none")");
    OnvifDevice device(1);
    for (const char* bad : {"10.1.0.300", ""}) {
        std::string request = set;
        // The 8 is the length of 10.1.0.9. Each round edits a fresh copy of set, since the address
        // to be found is gone after the replacement.
        request.replace(request.find("10.1.0.9"), 8, bad);
        const auto answer = device.Handle(camera, Soap(request), kNow);
        EXPECT_EQ(answer.response.status, 400) << bad;
        EXPECT_EQ(FaultCode(answer.response.body), "ter:InvalidArgVal") << bad;
    }
}

TEST(OnvifSimDevice, SetRequestsChangeTheCameraAndOtherCallsGetAFault) {
    SimCamera camera = OnvifCamera(R"("auth": "none", "httpPort": 80)");
    OnvifDevice device(1);
    auto answer = device.Handle(
        camera,
        Soap("<tds:SetDNS><tds:FromDHCP>false</tds:FromDHCP><tds:DNSManual><tt:Type>IPv4</tt:Type>"
             "<tt:IPv4Address>9.9.9.9</tt:IPv4Address></tds:DNSManual></tds:SetDNS>"),
        kNow);
    EXPECT_EQ(answer.values, "fromDhcp=false dns=9.9.9.9");
    answer =
        device.Handle(camera,
                      Soap("<tds:SetNetworkDefaultGateway><tds:IPv4Address>192.168.1.254</tds:IPv4Address>"
                           "</tds:SetNetworkDefaultGateway>"),
                      kNow);
    EXPECT_EQ(answer.values, "gateway=192.168.1.254");
    answer = device.Handle(
        camera,
        Soap("<tds:SetNetworkProtocols><tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Enabled>true"
             "</tt:Enabled><tt:Port>8080</tt:Port></tds:NetworkProtocols></tds:SetNetworkProtocols>"),
        kNow);
    EXPECT_EQ(answer.values, "HTTP=true:8080");
    ASSERT_TRUE(answer.network.has_value());
    EXPECT_EQ(device::GetHttpPort(*answer.network), 8080);
    // The test does the caller's part here and puts the returned record in place. Only the record
    // of the last Set call is copied, and still the DNS server and the gateway set before it have
    // to show up in the Get calls.
    camera.record = *answer.network;
    EXPECT_EQ(Text(device.Handle(camera, Soap("<tds:GetDNS/>"), kNow).response.body, "IPv4Address"),
              "9.9.9.9");
    EXPECT_EQ(Text(device.Handle(camera, Soap("<tds:GetNetworkDefaultGateway/>"), kNow).response.body,
                   "IPv4Address"),
              "192.168.1.254");
    const auto protocols = device.Handle(camera, Soap("<tds:GetNetworkProtocols/>"), kNow).response.body;
    EXPECT_NE(protocols.find("<tt:Name>HTTP</tt:Name><tt:Enabled>true</tt:Enabled><tt:Port>8080</tt:Port>"),
              std::string::npos);
    const auto interfaces = device.Handle(camera, Soap("<tds:GetNetworkInterfaces/>"), kNow).response.body;
    EXPECT_NE(
        interfaces.find("<tt:Manual><tt:Address>192.168.1.1</tt:Address><tt:PrefixLength>24</tt:PrefixLength>"
                        "</tt:Manual><tt:DHCP>false</tt:DHCP>"),
        std::string::npos)
        << interfaces;
    const auto other = device.Handle(camera, Soap("<tds:SetSystemFactoryDefault/>"), kNow);
    // An unsupported call is the device's limit rather than a mistake in an argument, hence 500
    // and not the 400 of an invalid address.
    EXPECT_EQ(other.response.status, 500);
    EXPECT_EQ(FaultCode(other.response.body), "ter:ActionNotSupported");
}

// ParseHttpRequest has three outcomes. A value is a whole request; no value with bad unset means
// that more bytes are needed, as with three of five body bytes; no value with bad set means that
// no further bytes can help.
TEST(OnvifSimHttp, RequestsAreBoundedAndReadWhole) {
    const std::string head = "POST /onvif/device_service HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n";
    bool bad = false;
    std::size_t used = 0;
    EXPECT_FALSE(ParseHttpRequest(head + "abc", &bad, &used));
    EXPECT_FALSE(bad);
    // Eight bytes follow the head but the length says five: the body stops at abcde, and used
    // tells the caller that XYZ is not part of this request.
    const auto request = ParseHttpRequest(head + "abcdeXYZ", &bad, &used);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->body, "abcde");
    EXPECT_EQ(request->Header("host"), "x");
    EXPECT_EQ(used, head.size() + 5);
    const std::string cases[] = {
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n",
        "hello\r\n\r\n",
        std::string(kMaxHeaderBytes + 1, 'a'),
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(ParseHttpRequest(text, &bad, &used)) << text.substr(0, 40);
        EXPECT_TRUE(bad) << text.substr(0, 40);
    }
}

TEST(OnvifSimCameras, GeneratedAndFileCameras) {
    std::string error;
    const auto cameras = GenerateCameras(1, 1, CameraDefaults{}, &error, 2);
    ASSERT_TRUE(cameras.has_value()) << error;
    ASSERT_EQ(cameras->size(), 4u);
    EXPECT_EQ((*cameras)[3].protocol, CameraProtocol::Onvif);
    EXPECT_EQ(device::ReadText((*cameras)[3].record.ip), "192.168.1.4");
    EXPECT_EQ((*cameras)[3].onvif.endpoint, "urn:uuid:6b6f7276-616e-4500-8000-000000000002");
    EXPECT_EQ(device::ReadText((*cameras)[3].record.name), "ONVIF Camera 2");

    const struct {
        const char* json;
        const char* reason;
    } bad[] = {
        {R"([{"protocol": "onvif", "auth": "ntlm"}])", "auth must be"},
        {R"([{"protocol": "onvif", "hostile": "loud"}])", "hostile must be"},
        {R"([{"protocol": "onvif", "endpoint": "uuid:1"}])", "urn:uuid:"},
        {R"([{"protocol": "onvif", "p2pId": "X"}])", "unknown key \"p2pId\""},
        {R"([{"protocol": "onvif", "ip": "1.2.3"}])", "not a dotted-quad"},
        {R"([{"protocol": "onvif", "xaddrs": "http://x"}])", "type must be array"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(CamerasFromJson(c.json, CameraDefaults{}, &error).has_value()) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " gave: " << error;
    }
}

}  // namespace
}  // namespace korvane::camsim

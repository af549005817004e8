// korvane-camsim's ONVIF cameras as a program, in a lab with one segment (192.168.1.100/24): literal
// probes from the computer, and the device service through a small raw HTTP client.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>

#include "platform/LocalAddressTable.h"
#include "platform/MulticastSocket.h"
#include "platform/WakeSignal.h"
#include "tests/channel/ChannelLab.h"
#include "tests/support/WaitUntil.h"
#include "tools/camsim/Digests.h"
#include "tools/camsim/OnvifDevice.h"
#include "tools/camsim/WsDiscovery.h"
#include "tools/camsim/XmlNames.h"

namespace korvane::camsim {
namespace {

using namespace std::chrono_literals;
using channeltest::CamSim;
using channeltest::LabDir;
using channeltest::WriteFile;

constexpr const char* kComputer = "192.168.1.100";

// A probe as a client of another maker writes it: its own prefixes, indented, on several lines.
std::string LiteralProbe(const std::string& messageId, const std::string& types) {
    // dn is the one prefix declared here for type names. A name with another prefix in types, such
    // as p:Printer, therefore belongs to no known namespace, which is how a test asks for a device
    // that is no camera.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"\n"
           "    xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"\n"
           "    xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"\n"
           "    xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">\n"
           "  <e:Header>\n"
           "    <w:MessageID>" +
           messageId +
           "</w:MessageID>\n"
           "    <w:To e:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>\n"
           "    <w:Action "
           "e:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>\n"
           "  </e:Header>\n"
           "  <e:Body>\n"
           "    <d:Probe><d:Types>" +
           types +
           "</d:Types></d:Probe>\n"
           "  </e:Body>\n"
           "</e:Envelope>\n";
}

// What one answering datagram said. Collect fills the fields by position, so their order here must
// match its initializer. scopes and xaddrs are lists separated by blanks, and size is the length
// of the datagram in bytes.
struct Match {
    std::string from;
    unsigned fromPort = 0;
    std::string relatesTo;
    std::string endpoint;
    std::string scopes;
    std::string xaddrs;
    std::size_t size = 0;
};

// A socket of the computer on its segment address that sends probes to the discovery group out of
// kv0 and reads the answers.
class Prober {
public:
    Prober() {
        // Room for the hostile cameras' answers of up to 64 KiB each, which arrive all at once.
        m_socket = platform::MulticastSocket::Create(platform::InetAddr(kComputer), 0, 4 * 1024 * 1024,
                                                     nullptr, nullptr);
        EXPECT_TRUE(m_socket) << "no socket on " << kComputer;
    }

    void Send(const std::string& text) const {
        if (!m_socket) return;
        m_socket->SendTo(platform::InetAddr("239.255.255.250"), 3702,
                         reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    // The ProbeMatches that arrive until `count` relate to `messageId`, or the time is up.
    std::vector<Match> Collect(const std::string& messageId, std::size_t count,
                               std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::size_t related = 0;
        std::vector<Match> out;
        static std::uint8_t buffer[65536];
        platform::MulticastSocket* const watched[] = {m_socket.get()};
        bool readable[1] = {};
        while (m_socket && related < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || platform::MulticastSocket::WaitAny(watched, readable, m_never, m_never,
                                                                        static_cast<int>(left.count())) !=
                                         platform::MulticastSocket::WaitResult::Readable)
                break;
            int error = 0;
            const auto datagram = m_socket->Receive(buffer, sizeof buffer, &error);
            if (!datagram || datagram->length == 0) continue;
            pugi::xml_document document;
            if (!document.load_buffer(buffer, datagram->length)) continue;
            const auto envelope = FirstElement(document);
            const auto match = Child(Child(Child(envelope, kSoap12, "Body"), kDiscovery, "ProbeMatches"),
                                     kDiscovery, "ProbeMatch");
            Match m{
                platform::FormatDottedQuad(datagram->source),
                datagram->sourcePort,
                TrimmedText(Child(Child(envelope, kSoap12, "Header"), kAddressing, "RelatesTo")),
                TrimmedText(Child(Child(match, kAddressing, "EndpointReference"), kAddressing, "Address")),
                TrimmedText(Child(match, kDiscovery, "Scopes")),
                TrimmedText(Child(match, kDiscovery, "XAddrs")),
                datagram->length};
            related += m.relatesTo == messageId ? 1 : 0;
            out.push_back(std::move(m));
        }
        return out;
    }

private:
    std::unique_ptr<platform::MulticastSocket> m_socket;
    platform::WakeSignal m_never;
};

// If two answers name the same endpoint the later one stays. A map smaller than the list therefore
// shows a duplicate, and a test that wants distinct cameras has to check the map's size.
std::map<std::string, Match> ByEndpoint(const std::vector<Match>& matches) {
    std::map<std::string, Match> out;
    for (const auto& m : matches) out[m.endpoint] = m;
    return out;
}

// status stays 0 when no connection was made or the reply does not begin as HTTP/1.1, so such a
// failure shows up in the tests as a wrong status.
struct Response {
    int status = 0;
    std::string head;
    std::string body;
};

// One request on a fresh connection, read until the camera closes it.
Response Exchange(const std::string& ip, std::uint16_t port, const std::string& request) {
    Response response;
    const std::optional<std::string> all = channeltest::StreamExchange(ip, port, request);
    if (!all) return response;
    const auto split = all->find("\r\n\r\n");
    if (split == std::string::npos || all->rfind("HTTP/1.1 ", 0) != 0) return response;
    response.status = std::stoi(all->substr(9, 3));
    response.head = all->substr(0, split);
    response.body = all->substr(split + 4);
    return response;
}

std::string Envelope(const std::string& call, const std::string& header = {}) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema"><s:Header>)" +
           header + "</s:Header><s:Body>" + call + "</s:Body></s:Envelope>";
}

Response Post(const std::string& ip, const std::string& body, const std::string& authorization = {},
              std::uint16_t port = 80) {
    // authorization is the whole header value, scheme included, and its line is left out when it
    // is empty. Content-Length tells the camera where the request ends, which it cannot learn from
    // the connection, since that stays open for the reply.
    std::string request = "POST /onvif/device_service HTTP/1.1\r\nHost: " + ip +
                          "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n";
    if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
    return Exchange(ip, port, request + "\r\n" + body);
}

std::string Field(const std::string& xml, const char* local) {
    pugi::xml_document document;
    document.load_string(xml.c_str());
    return TrimmedText(document.find_node([&](const pugi::xml_node& n) { return LocalName(n) == local; }));
}

std::string Token(const std::string& user, const std::string& password, const std::string& created) {
    // The nonce is made from the creation time, so tokens of different moments get different
    // nonces. The elements carry the prefixes wsse and wsu here, while the format tests use
    // default namespaces, so the two suites cover both ways of writing a token.
    const std::string nonce = "lab-nonce-" + created;
    return R"(<wsse:Security xmlns:wsse="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd" xmlns:wsu="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"><wsse:UsernameToken><wsse:Username>)" +
           user +
           R"(</wsse:Username><wsse:Password Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest">)" +
           UsernameTokenDigest(nonce, created, password) + "</wsse:Password><wsse:Nonce>" +
           Base64Encode(nonce) + "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

// The simulator's ONVIF request lines ("t=... onvif=..."), from its log.
std::vector<std::string> OnvifLogLines(const CamSim& cameras) {
    std::vector<std::string> lines;
    std::ifstream file(cameras.LogPath());
    for (std::string line; std::getline(file, line);) {
        if (line.find(" onvif=") != std::string::npos) lines.push_back(line.substr(line.find(" onvif=") + 1));
    }
    return lines;
}

// A log line without its camera and source, which the expectations leave out.
std::vector<std::string> Stable(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        // Everything from the camera field up to the destination is removed, since the source port
        // changes with each connection. "onvif=X camera=1 ... dst=Z auth=none" becomes "onvif=X
        // dst=Z auth=none".
        const auto src = line.find(" camera=");
        const auto dst = line.find(" dst=");
        out.push_back(line.substr(0, src) + line.substr(dst));
    }
    return out;
}

// Four cameras are on the segment and two must answer: the DH one belongs to another protocol, and
// the silent one has to stay quiet although the probe fits it.
TEST(OnvifSim, ProbeIsAnsweredByUnicastFromEachCameraThatIsNotSilent) {
    const std::string file = LabDir() + "/onvif-probe.json";
    WriteFile(file, R"([
        {"protocol": "DH", "ip": "192.168.1.20"},
        {"protocol": "onvif", "ip": "192.168.1.21", "httpPort": 8080, "name": "Hof & Tor 1", "hardware": "K-1",
         "endpoint": "urn:uuid:00000000-0000-4000-8000-000000000021"},
        {"protocol": "onvif", "ip": "192.168.1.22", "silent": true,
         "endpoint": "urn:uuid:00000000-0000-4000-8000-000000000022"},
        {"protocol": "onvif", "ip": "192.168.1.23", "xaddrs": ["http://127.0.0.1/onvif/device_service", "http://169.254.7.7/onvif/device_service"],
         "endpoint": "urn:uuid:00000000-0000-4000-8000-000000000023"}])");
    CamSim cameras(0, {"--cameras", file});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Prober prober;
    // A probe for printers goes first; the camera probe's answers come after anything it got.
    prober.Send(LiteralProbe("uuid:printers", "dn:NetworkVideoTransmitter p:Printer"));
    prober.Send(LiteralProbe("uuid:cameras", "dn:NetworkVideoTransmitter"));
    const auto matches = prober.Collect("uuid:cameras", 2);
    // An answer to the printers probe, or one from the silent camera that came in time, would be
    // in the list as well and make the count wrong. The first type of that probe does fit a
    // camera, so all types have to fit, not just one.
    ASSERT_EQ(matches.size(), 2u);
    const auto by = ByEndpoint(matches);
    ASSERT_EQ(by.size(), 2u);
    const Match& first = by.at("urn:uuid:00000000-0000-4000-8000-000000000021");
    EXPECT_EQ(first.from, "192.168.1.21");
    EXPECT_EQ(first.fromPort, 3702u);
    EXPECT_EQ(first.relatesTo, "uuid:cameras");
    EXPECT_EQ(first.xaddrs, "http://192.168.1.21:8080/onvif/device_service");
    EXPECT_NE(first.scopes.find("onvif://www.onvif.org/name/Hof%20%26%20Tor%201"), std::string::npos)
        << first.scopes;
    EXPECT_NE(first.scopes.find("onvif://www.onvif.org/hardware/K-1"), std::string::npos) << first.scopes;
    const Match& named = by.at("urn:uuid:00000000-0000-4000-8000-000000000023");
    EXPECT_EQ(named.from, "192.168.1.23");
    // Configured addresses replace the one made from ip and port. They are sent as given, in their
    // order and separated by a blank, even though neither is the camera's own address.
    EXPECT_EQ(named.xaddrs, "http://127.0.0.1/onvif/device_service http://169.254.7.7/onvif/device_service");

    // Both probes are in the log like any search datagram, sent to the group.
    const auto log = cameras.Log();
    std::size_t probes = 0;
    for (const auto& line : log) probes += line.dst == "239.255.255.250" && line.srcPort != 0 ? 1 : 0;
    EXPECT_EQ(probes, 2u);
}

TEST(OnvifSim, DeviceServiceTakesDigestAndUsernameTokenLogins) {
    const std::string file = LabDir() + "/onvif-logins.json";
    WriteFile(file, R"([
        {"protocol": "onvif", "ip": "192.168.1.31", "auth": "digest", "user": "op", "password": "secret", "serial": "S31"},
        {"protocol": "onvif", "ip": "192.168.1.32", "auth": "wsse", "user": "op", "password": "secret", "serial": "S32",
         "clockOffsetSeconds": 3600}])");
    CamSim cameras(0, {"--cameras", file});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    const std::string info = Envelope("<tds:GetDeviceInformation/>");

    // Digest: the challenge offers SHA-256 and MD5; an MD5 answer gets in.
    const Response challenge = Post("192.168.1.31", info);
    ASSERT_EQ(challenge.status, 401);
    const auto md5 = challenge.head.find("algorithm=MD5");
    ASSERT_NE(md5, std::string::npos) << challenge.head;
    EXPECT_NE(challenge.head.find("algorithm=SHA-256"), std::string::npos) << challenge.head;
    const auto nonceAt = challenge.head.rfind("nonce=\"", md5) + 7;
    const std::string nonce = challenge.head.substr(nonceAt, challenge.head.find('"', nonceAt) - nonceAt);
    const std::string authorization = "Digest username=\"op\", realm=\"Korvane Sim\", nonce=\"" + nonce +
                                      "\", uri=\"/onvif/device_service\", algorithm=MD5, qop=auth, "
                                      "nc=00000001, cnonce=\"lab\", response=\"" +
                                      DigestResponse(false, "op", "Korvane Sim", "secret", "POST",
                                                     "/onvif/device_service", nonce, "00000001", "lab") +
                                      "\"";
    const Response digest = Post("192.168.1.31", info, authorization);
    EXPECT_EQ(digest.status, 200) << digest.body;
    EXPECT_EQ(Field(digest.body, "SerialNumber"), "S31");

    // UsernameToken: the camera's clock runs an hour ahead; a token on the computer's clock is refused.
    const Response clock = Post("192.168.1.32", Envelope("<tds:GetSystemDateAndTime/>"));
    ASSERT_EQ(clock.status, 200);
    const std::string utc = clock.body.substr(clock.body.find("UTCDateTime"));
    const std::chrono::year_month_day day{
        std::chrono::year(std::stoi(Field(utc, "Year"))),
        std::chrono::month(static_cast<unsigned>(std::stoi(Field(utc, "Month")))),
        std::chrono::day(static_cast<unsigned>(std::stoi(Field(utc, "Day"))))};
    const std::chrono::system_clock::time_point cameraNow =
        std::chrono::sys_days(day) + std::chrono::hours(std::stoi(Field(utc, "Hour"))) +
        std::chrono::minutes(std::stoi(Field(utc, "Minute"))) +
        std::chrono::seconds(std::stoi(Field(utc, "Second")));
    const auto offset =
        std::chrono::duration_cast<std::chrono::seconds>(cameraNow - std::chrono::system_clock::now());
    EXPECT_NEAR(static_cast<double>(offset.count()), 3600.0, 5.0);

    const Response early =
        Post("192.168.1.32", Envelope("<tds:GetDeviceInformation/>",
                                      Token("op", "secret", IsoUtc(std::chrono::system_clock::now()))));
    EXPECT_EQ(early.status, 400);
    EXPECT_NE(early.body.find("ter:NotAuthorized"), std::string::npos) << early.body;
    const Response wsse = Post(
        "192.168.1.32", Envelope("<tds:GetDeviceInformation/>", Token("op", "secret", IsoUtc(cameraNow))));
    EXPECT_EQ(wsse.status, 200) << wsse.body;
    EXPECT_EQ(Field(wsse.body, "SerialNumber"), "S32");

    EXPECT_EQ(Stable(OnvifLogLines(cameras)),
              (std::vector<std::string>{
                  "onvif=GetDeviceInformation dst=192.168.1.31:80 auth=refused status=401",
                  "onvif=GetDeviceInformation dst=192.168.1.31:80 auth=digest status=200",
                  "onvif=GetSystemDateAndTime dst=192.168.1.32:80 auth=none status=200",
                  "onvif=GetDeviceInformation dst=192.168.1.32:80 auth=refused status=400",
                  "onvif=GetDeviceInformation dst=192.168.1.32:80 auth=wsse status=200",
              }));
    // The request lines stay out of the datagram lines that tests read with Log().
    EXPECT_TRUE(cameras.Log().empty());
}

std::string SetAddress(const std::string& ip) {
    return Envelope(
        "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth0</tds:InterfaceToken><tds:NetworkInterface>"
        "<tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Manual><tt:Address>" +
        ip +
        "</tt:Address><tt:PrefixLength>24</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:IPv4>"
        "</tds:NetworkInterface></tds:SetNetworkInterfaces>");
}

TEST(OnvifSim, SetNetworkInterfacesMovesTheCameraAtOnceOrAfterItsReboot) {
    const std::string file = LabDir() + "/onvif-move.json";
    WriteFile(file, R"([
        {"protocol": "onvif", "ip": "192.168.1.41", "auth": "none", "endpoint": "urn:uuid:00000000-0000-4000-8000-000000000041"},
        {"protocol": "onvif", "ip": "192.168.1.42", "auth": "none", "rebootNeeded": true,
         "endpoint": "urn:uuid:00000000-0000-4000-8000-000000000042"}])");
    CamSim cameras(0, {"--cameras", file});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    const std::string at41 = "urn:uuid:00000000-0000-4000-8000-000000000041";
    const std::string at42 = "urn:uuid:00000000-0000-4000-8000-000000000042";
    Prober prober;

    const Response moved = Post("192.168.1.41", SetAddress("192.168.1.141"));
    ASSERT_EQ(moved.status, 200);
    EXPECT_EQ(Field(moved.body, "RebootNeeded"), "false");
    const Response held = Post("192.168.1.42", SetAddress("192.168.1.142"));
    ASSERT_EQ(held.status, 200);
    EXPECT_EQ(Field(held.body, "RebootNeeded"), "true");

    prober.Send(LiteralProbe("uuid:after-set", "dn:NetworkVideoTransmitter"));
    auto by = ByEndpoint(prober.Collect("uuid:after-set", 2));
    ASSERT_EQ(by.size(), 2u);
    EXPECT_EQ(by[at41].from, "192.168.1.141");
    EXPECT_EQ(by[at41].xaddrs, "http://192.168.1.141:80/onvif/device_service");
    EXPECT_EQ(by[at42].xaddrs, "http://192.168.1.42:80/onvif/device_service");
    EXPECT_EQ(Field(Post("192.168.1.141", Envelope("<tds:GetNetworkInterfaces/>")).body, "Address"),
              "192.168.1.141");

    ASSERT_EQ(Post("192.168.1.42", Envelope("<tds:SystemReboot/>")).status, 200);
    prober.Send(LiteralProbe("uuid:after-reboot", "dn:NetworkVideoTransmitter"));
    by = ByEndpoint(prober.Collect("uuid:after-reboot", 2));
    ASSERT_EQ(by.size(), 2u);
    EXPECT_EQ(by[at42].from, "192.168.1.142");
    EXPECT_EQ(by[at42].xaddrs, "http://192.168.1.142:80/onvif/device_service");

    EXPECT_EQ(Stable(OnvifLogLines(cameras)),
              (std::vector<std::string>{
                  "onvif=SetNetworkInterfaces dst=192.168.1.41:80 auth=none status=200 token=eth0 "
                  "ipv4=192.168.1.141/24 dhcp=false",
                  "onvif=SetNetworkInterfaces dst=192.168.1.42:80 auth=none status=200 token=eth0 "
                  "ipv4=192.168.1.142/24 dhcp=false",
                  "onvif=GetNetworkInterfaces dst=192.168.1.141:80 auth=none status=200",
                  "onvif=SystemReboot dst=192.168.1.42:80 auth=none status=200",
              }));
}

TEST(OnvifSim, HostileCamerasSendWhatTheyClaimToTheProber) {
    const std::string file = LabDir() + "/onvif-hostile.json";
    WriteFile(file, R"([
        {"protocol": "onvif", "ip": "192.168.1.51", "hostile": "huge"},
        {"protocol": "onvif", "ip": "192.168.1.52", "hostile": "flood", "floodCount": 20},
        {"protocol": "onvif", "ip": "192.168.1.53", "hostile": "entity"},
        {"protocol": "onvif", "ip": "192.168.1.54", "hostile": "deep"}])");
    CamSim cameras(0, {"--cameras", file});
    ASSERT_TRUE(cameras.Started()) << cameras.Failure();
    Prober prober;
    prober.Send(LiteralProbe("uuid:hostile", "dn:NetworkVideoTransmitter"));
    // 23 is one answer each from the huge, entity and deep cameras and 20 from the flood. With
    // fewer, Collect waits out its five seconds and returns what it has.
    const auto matches = prober.Collect("uuid:hostile", 23);
    EXPECT_EQ(matches.size(), 23u);
    std::map<std::string, std::size_t> count;
    std::set<std::string> endpoints;
    for (const auto& m : matches) {
        ++count[m.from];
        if (m.from == "192.168.1.51") {
            EXPECT_GT(m.size, 63000u);
        }
        if (m.from == "192.168.1.52") endpoints.insert(m.endpoint);
    }
    EXPECT_EQ(count,
              (std::map<std::string, std::size_t>{
                  {"192.168.1.51", 1}, {"192.168.1.52", 20}, {"192.168.1.53", 1}, {"192.168.1.54", 1}}));
    // A set keeps each endpoint once, so 20 entries mean that no two answers of the flood share
    // one.
    EXPECT_EQ(endpoints.size(), 20u);
}

}  // namespace
}  // namespace korvane::camsim

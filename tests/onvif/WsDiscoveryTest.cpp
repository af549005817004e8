#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocols/onvif/WsDiscovery.h"
#include "tests/onvif/OnvifTestSupport.h"

namespace korvane::transport {
namespace {

using onviftest::CountingRandom;
using onviftest::Ip;

// The compact one-line Probe that ONVIF discovery tools send (SOAP 1.2, WS-Addressing 2004/08,
// WS-Discovery 2005/04), written out by hand.
TEST(WsDiscovery, ProbeBytes) {
    const onvif::Probe probe = onvif::BuildProbe(onvif::ProbeType::NetworkVideoTransmitter, CountingRandom);
    EXPECT_EQ("uuid:00010203-0405-4607-8809-0a0b0c0d0e0f", probe.messageId);
    EXPECT_EQ(
        R"(<?xml version="1.0" encoding="UTF-8"?><e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
        R"(xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" )"
        R"(xmlns:dn="http://www.onvif.org/ver10/network/wsdl"><e:Header><w:MessageID>uuid:00010203-0405-4607-8809-0a0b0c0d0e0f)"
        R"(</w:MessageID><w:To e:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To><w:Action )"
        R"(e:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header><e:Body>)"
        R"(<d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></e:Body></e:Envelope>)",
        probe.text);
    EXPECT_EQ(
        R"(<?xml version="1.0" encoding="UTF-8"?><e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
        R"(xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" )"
        R"(xmlns:tds="http://www.onvif.org/ver10/device/wsdl"><e:Header><w:MessageID>uuid:x</w:MessageID><w:To )"
        R"(e:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To><w:Action )"
        R"(e:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header><e:Body>)"
        R"(<d:Probe><d:Types>tds:Device</d:Types></d:Probe></e:Body></e:Envelope>)",
        onvif::BuildProbeText(onvif::ProbeType::Device, "uuid:x"));
}

TEST(WsDiscovery, MessageIdsAreVersionFourAndDiffer) {
    const std::string a = onvif::NewMessageId();
    const std::string b = onvif::NewMessageId();
    EXPECT_NE(a, b);
    ASSERT_EQ(41u, a.size());
    EXPECT_EQ('4', a[19]);
    EXPECT_NE(std::string::npos, std::string("89ab").find(a[24]));
}

// The id that the counting random source produces in the probe test, used here as the id of the
// probe we are supposed to have sent.
const std::string kOurs = "uuid:00010203-0405-4607-8809-0a0b0c0d0e0f";

// The namespaces as a typical camera's SOAP stack declares them, all on the envelope.
std::string Envelope(const std::string& relatesTo, const std::string& matches) {
    // Both arguments are pasted in without escaping, so a test can pass whole elements, CDATA or
    // deliberately broken markup. The XML declaration must stay at the very start, as nothing may
    // come before it.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" xmlns:SOAP-ENC="http://www.w3.org/2003/05/soap-encoding" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:wsdd="http://schemas.xmlsoap.org/ws/2005/04/discovery" xmlns:dn="http://www.onvif.org/ver10/network/wsdl" xmlns:tds="http://www.onvif.org/ver10/device/wsdl">
<SOAP-ENV:Header><wsa:MessageID>uuid:5f5a69c2-e0ae-504f-829b-00121a3b4c5d</wsa:MessageID><wsa:RelatesTo>)" +
           relatesTo +
           R"(</wsa:RelatesTo><wsa:To SOAP-ENV:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To><wsa:Action SOAP-ENV:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action><wsdd:AppSequence InstanceId="1" MessageNumber="3"></wsdd:AppSequence></SOAP-ENV:Header>
<SOAP-ENV:Body><wsdd:ProbeMatches>)" +
           matches + "</wsdd:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

// Returns a fragment, not a document: the wsdd, wsa, dn and tds prefixes get their meaning from
// Envelope, so it has to be placed inside one. The address and the XAddrs go in unescaped, and the
// latter may be a list separated by spaces.
std::string Match(const std::string& address,
                  const std::string& xaddrs = "http://192.168.1.108/onvif/device_service") {
    return "<wsdd:ProbeMatch><wsa:EndpointReference><wsa:Address>" + address +
           "</wsa:Address></wsa:EndpointReference><wsdd:Types>dn:NetworkVideoTransmitter "
           "tds:Device</wsdd:Types>"
           "<wsdd:Scopes>onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/Front%20Door "
           "onvif://www.onvif.org/hardware/IPC-B140 "
           "onvif://www.onvif.org/location/country/china</wsdd:Scopes>"
           "<wsdd:XAddrs>" +
           xaddrs + "</wsdd:XAddrs><wsdd:MetadataVersion>10</wsdd:MetadataVersion></wsdd:ProbeMatch>";
}

TEST(WsDiscovery, ProbeMatchFields) {
    const std::vector<std::string> ours = {"uuid:other", kOurs};
    const auto matches = onvif::ParseProbeMatches(
        Envelope(kOurs,
                 Match("urn:uuid:5f5a69c2-e0ae-504f-829b-00121a3b4c5d",
                       "http://192.168.1.108/onvif/device_service http://[fe80::1]/onvif/device_service")),
        ours);
    ASSERT_EQ(1u, matches.size());
    EXPECT_EQ("urn:uuid:5f5a69c2-e0ae-504f-829b-00121a3b4c5d", matches[0].address);
    EXPECT_EQ((std::vector<std::string>{"dn:NetworkVideoTransmitter", "tds:Device"}), matches[0].types);
    EXPECT_EQ((std::vector<std::string>{
                  "onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/name/Front%20Door",
                  "onvif://www.onvif.org/hardware/IPC-B140", "onvif://www.onvif.org/location/country/china"}),
              matches[0].scopes);
    EXPECT_EQ((std::vector<std::string>{"http://192.168.1.108/onvif/device_service",
                                        "http://[fe80::1]/onvif/device_service"}),
              matches[0].xaddrs);
    EXPECT_EQ(10u, matches[0].metadataVersion);
}

// Default namespaces, other prefixes, a prefix bound again further in: elements are found by
// namespace URI and local name alone.
TEST(WsDiscovery, ProbeMatchNamespaceTable) {
    struct Case {
        const char* what;
        std::string datagram;
        std::vector<std::string> addresses;
    };
    const std::string relates =
        "<RelatesTo xmlns=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">" + kOurs + "</RelatesTo>";
    const std::vector<Case> cases = {
        {"default namespaces throughout",
         R"(<Envelope xmlns="http://www.w3.org/2003/05/soap-envelope"><Header>)" + relates +
             R"(</Header><Body><ProbeMatches xmlns="http://schemas.xmlsoap.org/ws/2005/04/discovery"><ProbeMatch>)"
             R"(<EndpointReference xmlns="http://schemas.xmlsoap.org/ws/2004/08/addressing"><Address>urn:uuid:d1</Address>)"
             R"(</EndpointReference><XAddrs>http://10.0.0.5/x</XAddrs><MetadataVersion>1</MetadataVersion></ProbeMatch>)"
             R"(</ProbeMatches></Body></Envelope>)",
         {"urn:uuid:d1"}},
        {"one prefix rebound inside the match",
         R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" xmlns:a="http://schemas.xmlsoap.org/ws/2005/04/discovery">)"
         R"(<s:Header><w:RelatesTo xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing">)" +
             kOurs +
             R"(</w:RelatesTo></s:Header><s:Body><a:ProbeMatches><a:ProbeMatch><a:EndpointReference )"
             R"(xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing"><a:Address>urn:uuid:r1</a:Address>)"
             R"(</a:EndpointReference></a:ProbeMatch></a:ProbeMatches></s:Body></s:Envelope>)",
         {"urn:uuid:r1"}},
        {"two matches, surrounding white space and a CDATA address",
         Envelope(kOurs, Match("  urn:uuid:m1\n") + Match("<![CDATA[urn:uuid:m2]]>")),
         {"urn:uuid:m1", "urn:uuid:m2"}},
        {"a match without EndpointReference is left out, the other kept",
         Envelope(kOurs, "<wsdd:ProbeMatch><wsdd:XAddrs>http://1.2.3.4/</wsdd:XAddrs></wsdd:ProbeMatch>" +
                             Match("urn:uuid:k")),
         {"urn:uuid:k"}},
        {"an empty address", Envelope(kOurs, Match("")), {}},
        {"an address past the length cap", Envelope(kOurs, Match(std::string(1025, 'u'))), {}},
        {"foreign RelatesTo", Envelope("uuid:someone-else", Match("urn:uuid:1")), {}},
        {"empty RelatesTo", Envelope("", Match("urn:uuid:1")), {}},
        {"RelatesTo in the wrong namespace",
         R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" )"
         R"(xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing"><s:Header><d:RelatesTo>)" +
             kOurs +
             R"(</d:RelatesTo></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch><w:EndpointReference><w:Address>urn:uuid:1)"
             R"(</w:Address></w:EndpointReference></d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>)",
         {}},
        {"an undeclared prefix names no namespace",
         R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header>)" + relates +
             R"(</s:Header><s:Body><d:ProbeMatches><d:ProbeMatch/></d:ProbeMatches></s:Body></s:Envelope>)",
         {}},
        {"SOAP 1.1 envelope",
         R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Header>)" + relates +
             R"(</s:Header><s:Body/></s:Envelope>)",
         {}},
    };
    const std::vector<std::string> ours = {kOurs};
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& match : onvif::ParseProbeMatches(c.datagram, ours)) got.push_back(match.address);
        EXPECT_EQ(c.addresses, got) << c.what;
    }
}

// Input meant to hurt: nothing of it is accepted, whatever a valid match inside would say.
TEST(WsDiscovery, HostileProbeMatchesAreRefused) {
    const std::vector<std::string> ours = {kOurs};
    const std::string valid = Envelope(kOurs, Match("urn:uuid:v"));
    ASSERT_EQ(1u, onvif::ParseProbeMatches(valid, ours).size());

    std::string deep = "<?xml version=\"1.0\"?>";
    std::string deepEnd;
    for (int i = 0; i < 5000; ++i) {
        deep += "<x>";
        deepEnd += "</x>";
    }
    std::string manyAttributes = valid;
    std::string attributes;
    for (int i = 0; i < 200; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    manyAttributes.replace(manyAttributes.find("<wsdd:ProbeMatch>"), 17,
                           "<wsdd:ProbeMatch" + attributes + ">");

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"document type", "<!DOCTYPE Envelope>\n" + valid.substr(valid.find("<SOAP-ENV:Envelope"))},
        {"internal entities (billion laughs)",
         "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
             valid.substr(valid.find("<SOAP-ENV:Envelope"))},
        {"external entity",
         "<?xml version=\"1.0\"?><!doctype x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>"},
        {"deep nesting", deep + deepEnd},
        {"deep nesting inside a valid envelope",
         Envelope(kOurs, Match("urn:uuid:d") + deep.substr(21) + deepEnd)},
        {"too many attributes", manyAttributes},
        {"larger than a datagram", valid + std::string(65536, ' ')},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"not XML", "HTTP/1.1 200 OK\r\n\r\n"},
        {"empty", ""},
    };
    for (const auto& [what, datagram] : cases)
        EXPECT_TRUE(onvif::ParseProbeMatches(datagram, ours).empty()) << what;
}

TEST(WsDiscovery, ProbeMatchListsAreCapped) {
    const std::vector<std::string> ours = {kOurs};
    std::string many;
    for (int i = 0; i < 20; ++i) many += Match("urn:uuid:" + std::to_string(i));
    EXPECT_EQ(onvif::kMaxProbeMatches, onvif::ParseProbeMatches(Envelope(kOurs, many), ours).size());

    std::string xaddrs = "http://1.1.1.1/" + std::string(2000, 'p');
    for (int i = 0; i < 12; ++i) xaddrs += " http://10.0.0." + std::to_string(i) + "/";
    const auto matches = onvif::ParseProbeMatches(Envelope(kOurs, Match("urn:uuid:x", xaddrs)), ours);
    ASSERT_EQ(1u, matches.size());
    ASSERT_EQ(onvif::kMaxXAddrs, matches[0].xaddrs.size());
    EXPECT_EQ("http://10.0.0.0/", matches[0].xaddrs.front());
}

TEST(WsDiscovery, NameFromScopesTable) {
    struct Case {
        std::vector<std::string> scopes;
        std::string name;
    };
    const std::vector<Case> cases = {
        {{"onvif://www.onvif.org/hardware/IPC-B140", "onvif://www.onvif.org/name/Front%20Door"},
         "Front Door"},
        {{"onvif://www.onvif.org/name/%E5%89%8D%E9%97%A8"}, "\xE5\x89\x8D\xE9\x97\xA8"},
        {{"ONVIF://www.onvif.org/name/Hall"}, "Hall"},
        {{"onvif://www.onvif.org/name/", "onvif://www.onvif.org/hardware/NVT%2D1"}, "NVT-1"},
        {{"onvif://www.onvif.org/hardware/IPC"}, "IPC"},
        {{"onvif://www.onvif.org/name/100%", "onvif://www.onvif.org/name/other"}, "100%"},
        {{"onvif://www.onvif.org/name/%zz%4"}, "%zz%4"},
        {{"onvif://www.onvif.org/location/name/Porch", "onvif://www.onvif.org/type/ptz"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.name, onvif::CameraNameFromScopes(c.scopes)) << c.scopes.size();
}

// Our interface is 192.168.1.100/24 unless a case names another.
TEST(WsDiscovery, XAddrChoiceTable) {
    struct Case {
        const char* what;
        std::vector<std::string> xaddrs;
        std::uint32_t source;
        std::string url;  // empty: nothing to contact
        std::uint32_t local = Ip(192, 168, 1, 100);
        std::uint32_t mask = 0xFFFFFF00u;
    };
    const std::uint32_t cam = Ip(192, 168, 1, 108);
    const std::vector<Case> cases = {
        {"the XAddr in our subnet",
         {"http://192.168.1.108/onvif/device_service"},
         cam,
         "http://192.168.1.108:80/onvif/device_service"},
        {"the in-subnet one of several, with its port",
         {"http://10.0.0.8/onvif/device_service", "http://192.168.1.109:8080/onvif/dev"},
         cam,
         "http://192.168.1.109:8080/onvif/dev"},
        {"off-subnet XAddr: the source with its port and path",
         {"http://10.0.0.8:8000/onvif/ds"},
         cam,
         "http://192.168.1.108:8000/onvif/ds"},
        {"loopback XAddr", {"http://127.0.0.1:81/x"}, cam, "http://192.168.1.108:81/x"},
        {"link-local XAddr", {"http://169.254.3.4:81/x"}, cam, "http://192.168.1.108:81/x"},
        {"0.0.0.0 XAddr", {"http://0.0.0.0:82/"}, cam, "http://192.168.1.108:82/"},
        {"host name XAddr",
         {"http://camera.local:8080/onvif/device_service"},
         cam,
         "http://192.168.1.108:8080/onvif/device_service"},
        {"IPv6 and https XAddrs, no port: default 80 and the usual path",
         {"http://[fe80::1]/onvif/device_service", "https://192.168.1.108/onvif/device_service"},
         cam,
         "http://192.168.1.108:80/onvif/device_service"},
        {"no XAddr at all", {}, cam, "http://192.168.1.108:80/onvif/device_service"},
        {"a bad port in the first XAddr",
         {"http://192.168.1.108:99999/x"},
         cam,
         "http://192.168.1.108:80/onvif/device_service"},
        {"user info is not a host",
         {"http://192.168.1.9@10.0.0.1/"},
         cam,
         "http://192.168.1.108:80/onvif/device_service"},
        {"octal-looking host is not numeric", {"http://192.168.001.109/"}, cam, "http://192.168.1.108:80/"},
        {"source off our subnet: nothing", {"http://10.0.0.8/onvif/device_service"}, Ip(10, 0, 0, 8), ""},
        {"loopback even inside our subnet: nothing",
         {"http://127.0.0.1/onvif/device_service"},
         Ip(127, 0, 0, 1),
         "",
         Ip(127, 0, 0, 2),
         0xFF000000u},
        {"link-local even inside our subnet: nothing",
         {"http://169.254.1.1/"},
         Ip(169, 254, 1, 1),
         "",
         Ip(169, 254, 9, 9),
         0xFFFF0000u},
        // A request there reaches this computer or every host of the segment, not the camera that answered.
        {"this computer's address: the source",
         {"http://192.168.1.100:8081/x"},
         cam,
         "http://192.168.1.108:8081/x"},
        {"this computer's address on another interface: the source",
         {"http://10.1.2.3:8081/x"},
         Ip(10, 1, 2, 9),
         "http://10.1.2.9:8081/x",
         Ip(10, 1, 2, 4),
         0xFFFF0000u},
        {"the network address: the source", {"http://192.168.1.0/x"}, cam, "http://192.168.1.108:80/x"},
        {"the broadcast address: the source", {"http://192.168.1.255/x"}, cam, "http://192.168.1.108:80/x"},
        {"another host of the segment", {"http://192.168.1.7/x"}, cam, "http://192.168.1.7:80/x"},
        {"from the broadcast address: nothing", {"http://192.168.1.255/x"}, Ip(192, 168, 1, 255), ""},
        {"from the network address: nothing", {}, Ip(192, 168, 1, 0), ""},
        {"from this computer: nothing", {"http://192.168.1.100/x"}, Ip(192, 168, 1, 100), ""},
        {"multicast in a wide subnet: nothing",
         {"http://239.255.255.250/x"},
         Ip(239, 255, 255, 250),
         "",
         Ip(224, 0, 0, 9),
         0xF0000000u},
        {"a /31 has no network or broadcast address",
         {"http://10.0.0.0/x"},
         Ip(10, 0, 0, 0),
         "http://10.0.0.0:80/x",
         Ip(10, 0, 0, 1),
         0xFFFFFFFEu},
    };
    const std::uint32_t own[] = {Ip(192, 168, 1, 100), Ip(10, 1, 2, 3), Ip(10, 0, 0, 1), Ip(127, 0, 0, 1)};
    for (const auto& c : cases) {
        std::string why;
        const auto choice = onvif::ChooseXAddr(c.xaddrs, c.source, c.local, c.mask, own, &why);
        EXPECT_EQ(c.url, choice ? choice->url : std::string()) << c.what;
        // Nothing chosen always says why.
        EXPECT_EQ(choice.has_value(), why.empty()) << c.what << ": " << why;
    }
    std::string why;
    EXPECT_FALSE(onvif::ChooseXAddr(std::vector<std::string>{"http://192.168.1.100:22/"},
                                    Ip(192, 168, 1, 255), Ip(192, 168, 1, 100), 0xFFFFFF00u, own, &why));
    EXPECT_EQ(why,
              "it names 192.168.1.100, an address of this computer; its answer came from 192.168.1.255, the "
              "segment's broadcast address");
    const auto choice = onvif::ChooseXAddr(std::vector<std::string>{"http://192.168.1.109:8080/a/b"}, cam,
                                           Ip(192, 168, 1, 100), 0xFFFFFF00u, own);
    ASSERT_TRUE(choice);
    EXPECT_EQ(Ip(192, 168, 1, 109), choice->host);
    EXPECT_EQ(8080, choice->port);
    EXPECT_EQ("/a/b", choice->path);
}

}  // namespace
}  // namespace korvane::transport

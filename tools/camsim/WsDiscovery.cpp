#include "tools/camsim/WsDiscovery.h"

#include <pugixml.hpp>
#include <sstream>

#include "device/DeviceRecord.h"
#include "tools/camsim/XmlNames.h"

namespace korvane::camsim {

namespace {

constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kProbeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";

// Whether every type the probe names (QNames, resolved where the Types element stands) is one that an
// ONVIF camera is; an unresolvable prefix is compared by local name alone, as lenient cameras do.
bool TypesFitACamera(const pugi::xml_node& types) {
    std::istringstream names(TrimmedText(types));
    std::string qname;
    while (names >> qname) {
        const auto colon = qname.find(':');
        const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        const std::string_view ns =
            ResolvePrefix(types, colon == std::string::npos ? std::string_view()
                                                            : std::string_view(qname).substr(0, colon));
        const bool known = (local == "NetworkVideoTransmitter" && (ns.empty() || ns == kNetworkWsdl)) ||
                           (local == "Device" && (ns.empty() || ns == kDeviceWsdl));
        if (!known) return false;
    }
    return true;
}

std::string Envelope(const std::string& header, const std::string& body) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)") +
           R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope")"
           R"( xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing")"
           R"( xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery")"
           R"( xmlns:dn="http://www.onvif.org/ver10/network/wsdl")"
           R"( xmlns:tds="http://www.onvif.org/ver10/device/wsdl">)"
           "<SOAP-ENV:Header>" +
           header + "</SOAP-ENV:Header><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string Header(const std::string& messageId, const std::string& relatesTo, std::uint32_t number) {
    return "<wsa:MessageID>" + XmlEscape(messageId) + "</wsa:MessageID><wsa:RelatesTo>" +
           XmlEscape(relatesTo) +
           "</wsa:RelatesTo><wsa:To SOAP-ENV:mustUnderstand=\"true\">"
           "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
           "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">"
           "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
           "<d:AppSequence InstanceId=\"1\" MessageNumber=\"" +
           std::to_string(number) + "\"/>";
}

std::string Match(const std::string& endpoint, const std::string& scopes, const std::string& xaddrs,
                  int metadataVersion, const std::string& extra = {}) {
    return "<d:ProbeMatch><wsa:EndpointReference><wsa:Address>" + XmlEscape(endpoint) +
           "</wsa:Address></wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types>"
           "<d:Scopes>" +
           scopes + "</d:Scopes><d:XAddrs>" + xaddrs + "</d:XAddrs><d:MetadataVersion>" +
           std::to_string(metadataVersion) + "</d:MetadataVersion>" + extra + "</d:ProbeMatch>";
}

std::string Scopes(const SimCamera& camera) {
    return "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/Profile/Streaming "
           "onvif://www.onvif.org/name/" +
           XmlEscape(PercentEncode(device::ReadText(camera.record.name))) +
           " onvif://www.onvif.org/hardware/" + XmlEscape(PercentEncode(camera.onvif.hardware)) +
           " onvif://www.onvif.org/location/country/nowhere";
}

std::string XAddrs(const SimCamera& camera) {
    if (camera.onvif.xaddrs.empty()) return XmlEscape(DeviceServiceAddress(camera));
    std::string out;
    for (const auto& address : camera.onvif.xaddrs) out += (out.empty() ? "" : " ") + XmlEscape(address);
    return out;
}

}  // namespace

std::optional<Probe> ParseProbe(std::string_view datagram) {
    pugi::xml_document document;
    // The default options leave a DOCTYPE's entities unexpanded.
    if (!document.load_buffer(datagram.data(), datagram.size(), pugi::parse_default)) return std::nullopt;
    const pugi::xml_node envelope = FirstElement(document);
    if (!Is(envelope, kSoap12, "Envelope") && !Is(envelope, kSoap11, "Envelope")) return std::nullopt;
    const std::string_view soap = NamespaceOf(envelope);
    const pugi::xml_node header = Child(envelope, soap, "Header");
    const pugi::xml_node body = Child(envelope, soap, "Body");
    const pugi::xml_node probe = Child(body, kDiscovery, "Probe");
    if (!probe) return std::nullopt;
    const pugi::xml_node action = Child(header, kAddressing, "Action");
    if (action && TrimmedText(action) != kProbeAction) return std::nullopt;
    Probe out;
    out.messageId = TrimmedText(Child(header, kAddressing, "MessageID"));
    if (out.messageId.empty()) return std::nullopt;
    if (const pugi::xml_node types = Child(probe, kDiscovery, "Types"))
        out.wantsCameras = TypesFitACamera(types);
    return out;
}

std::string DeviceServiceAddress(const SimCamera& camera) {
    return "http://" + std::string(device::ReadText(camera.record.ip)) + ":" +
           std::to_string(device::GetHttpPort(camera.record)) + "/onvif/device_service";
}

std::string BuildProbeMatch(const SimCamera& camera, const std::string& relatesTo,
                            std::uint32_t messageNumber, const std::string& messageId) {
    return Envelope(
        Header(messageId, relatesTo, messageNumber),
        "<d:ProbeMatches>" +
            Match(camera.onvif.endpoint, Scopes(camera), XAddrs(camera), camera.onvif.metadataVersion) +
            "</d:ProbeMatches>");
}

std::vector<std::string> BuildHostileAnswers(const SimCamera& camera, const std::string& relatesTo,
                                             std::mt19937& random) {
    const std::string header = Header(RandomUuid(random), relatesTo, 1);
    switch (camera.onvif.hostile) {
        case OnvifHostile::Huge: {
            // Just under the largest UDP payload; the scopes alone are about 63 000 bytes.
            std::string scopes = Scopes(camera);
            while (scopes.size() < 63000)
                scopes += " onvif://www.onvif.org/location/padding/" + std::to_string(scopes.size());
            return {Envelope(header, "<d:ProbeMatches>" +
                                         Match(camera.onvif.endpoint, scopes, XAddrs(camera), 1) +
                                         "</d:ProbeMatches>")};
        }
        case OnvifHostile::Deep: {
            std::string open, close;
            for (int i = 0; i < 5000; ++i) {
                open += "<d:X>";
                close += "</d:X>";
            }
            return {Envelope(
                header, "<d:ProbeMatches>" +
                            Match(camera.onvif.endpoint, Scopes(camera), XAddrs(camera), 1, open + close) +
                            "</d:ProbeMatches>")};
        }
        case OnvifHostile::Entity: {
            // Ten levels of ten references each: expanded it would be 10^10 copies of "lol".
            std::string doctype = "<!DOCTYPE SOAP-ENV:Envelope [<!ENTITY e0 \"lol\">";
            for (int level = 1; level <= 10; ++level) {
                doctype += "<!ENTITY e" + std::to_string(level) + " \"";
                for (int i = 0; i < 10; ++i) doctype += "&e" + std::to_string(level - 1) + ";";
                doctype += "\">";
            }
            doctype += "]>";
            std::string text = Envelope(header, "<d:ProbeMatches>" +
                                                    Match(camera.onvif.endpoint, "&e10;", XAddrs(camera), 1) +
                                                    "</d:ProbeMatches>");
            const auto declarationEnd = text.find("?>") + 2;
            return {text.insert(declarationEnd, doctype)};
        }
        case OnvifHostile::Malformed: {
            const std::string good = BuildProbeMatch(camera, relatesTo, 1, RandomUuid(random));
            return {
                good.substr(0, good.size() / 2),  // cut short
                std::string(good).replace(good.find("</d:ProbeMatch>"), 15,
                                          "</d:Probe>"),  // tags do not match
                "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
                "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"
                "<SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch></d:ProbeMatch></d:ProbeMatches></"
                "SOAP-ENV:Body>"
                "</SOAP-ENV:Envelope>",                     // prefix d unbound, match empty
                std::string("\xff\xfe<\x00?\x00x\x00", 8),  // not UTF-8
            };
        }
        case OnvifHostile::Flood: {
            std::vector<std::string> out;
            std::uniform_int_distribution<int> octet(1, 254);
            for (int i = 0; i < camera.onvif.floodCount; ++i) {
                const std::string xaddr = "http://10." + std::to_string(octet(random)) + "." +
                                          std::to_string(octet(random)) + "." +
                                          std::to_string(octet(random)) + "/onvif/device_service";
                out.push_back(
                    Envelope(Header(RandomUuid(random), relatesTo, static_cast<std::uint32_t>(i + 1)),
                             "<d:ProbeMatches>" + Match(RandomUuid(random), Scopes(camera), xaddr, 1) +
                                 "</d:ProbeMatches>"));
            }
            return out;
        }
        case OnvifHostile::Off:
            break;
    }
    return {BuildProbeMatch(camera, relatesTo, 1, RandomUuid(random))};
}

std::string RandomUuid(std::mt19937& random) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "urn:uuid:";
    std::uniform_int_distribution<int> nibble(0, 15);
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        int value = nibble(random);
        if (i == 12) value = 4;
        if (i == 16) value = 8 | (value & 3);
        out.push_back(digits[value]);
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 0xF]);
        }
    }
    return out;
}

}  // namespace korvane::camsim

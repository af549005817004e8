#include "protocols/onvif/WsDiscovery.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/LocalAddressTable.h"
#include "protocols/onvif/SoapXml.h"
#include "transport/HttpUrl.h"
#include "util/AsciiText.h"

namespace korvane::onvif {
namespace {

using transport::FormatHttpUrl;
using transport::HttpUrl;
using transport::ParseNumericHttpUrl;
using transport::PathOrDefault;
using transport::PlainPath;
using transport::SplitHttpUrl;

constexpr std::string_view kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr std::string_view kDiscovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr std::string_view kDefaultDevicePath = "/onvif/device_service";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whitespace-separated items (xs:list), at most `limit`, each no longer than the field cap.
std::vector<std::string> ListItems(std::string_view text, std::size_t limit) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < limit) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        if (end > i && end - i <= kMaxProbeFieldLength) out.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string ScopeValue(std::span<const std::string> scopes, std::string_view prefix) {
    for (const std::string& scope : scopes) {
        if (!util::StartsWithCaseless(scope, prefix)) continue;
        std::string value = PercentDecode(std::string_view(scope).substr(prefix.size()));
        if (!value.empty()) return value;
    }
    return {};
}

// Why `host` is not the camera that answered on the interface `localAddress`/`localMask`: a request
// sent there would reach this computer, every host of the segment, or one beyond it. Null when it
// may be contacted.
const char* Refusal(std::uint32_t host, std::uint32_t localAddress, std::uint32_t localMask,
                    std::span<const std::uint32_t> ownAddresses) {
    if (host == 0) return "no address (0.0.0.0)";
    if ((host >> 24) == 127) return "a loopback address";
    if ((host >> 16) == 0xA9FE) return "a link-local address";
    if (host >= 0xE0000000u) return "a multicast or reserved address";
    if ((host & localMask) != (localAddress & localMask)) return "off the segment that heard the answer";
    if (std::find(ownAddresses.begin(), ownAddresses.end(), host) != ownAddresses.end())
        return "an address of this computer";
    // A /31 or /32 has no network or broadcast address.
    if (localMask < 0xFFFFFFFEu) {
        if (host == (localAddress & localMask)) return "the segment's network address";
        if (host == (localAddress | ~localMask)) return "the segment's broadcast address";
    }
    return nullptr;
}

}  // namespace

std::string NewMessageId(const platform::RandomSource& random) {
    std::array<std::uint8_t, 16> bytes{};
    random(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "uuid:";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

std::string BuildProbeText(ProbeType type, std::string_view messageId) {
    const bool device = type == ProbeType::Device;
    std::string text;
    text.reserve(800);
    text += R"(<?xml version="1.0" encoding="UTF-8"?>)";
    text += R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope")";
    text += R"( xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing")";
    text += R"( xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery")";
    text += device ? R"( xmlns:tds="http://www.onvif.org/ver10/device/wsdl">)"
                   : R"( xmlns:dn="http://www.onvif.org/ver10/network/wsdl">)";
    text += "<e:Header><w:MessageID>";
    text += XmlEscape(messageId);
    text += "</w:MessageID>";
    text += R"(<w:To e:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>)";
    text +=
        R"(<w:Action e:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>)";
    text += "</e:Header><e:Body><d:Probe><d:Types>";
    text += device ? "tds:Device" : "dn:NetworkVideoTransmitter";
    text += "</d:Types></d:Probe></e:Body></e:Envelope>";
    return text;
}

Probe BuildProbe(ProbeType type, const platform::RandomSource& random) {
    Probe probe;
    probe.messageId = NewMessageId(random);
    probe.text = BuildProbeText(type, probe.messageId);
    return probe;
}

std::vector<ProbeMatch> ParseProbeMatches(std::string_view datagram,
                                          std::span<const std::string> ourMessageIds) {
    pugi::xml_document doc;
    if (!ParseUntrustedXml(datagram, kMaxProbeMatchDatagram, doc)) return {};
    const pugi::xml_node envelope = doc.document_element();
    const pugi::xml_node body = SoapBody(doc);
    const pugi::xml_node header = FirstChild(envelope, kSoap12Namespace, "Header");
    if (!body || !header) return {};

    const pugi::xml_node relatesTo = FirstChild(header, kAddressing, "RelatesTo");
    const std::string_view relatesText = Text(relatesTo);
    if (relatesText.empty() || std::none_of(ourMessageIds.begin(), ourMessageIds.end(),
                                            [&](const std::string& id) { return id == relatesText; })) {
        return {};
    }

    const pugi::xml_node matches = FirstChild(body, kDiscovery, "ProbeMatches");
    std::vector<ProbeMatch> out;
    for (const pugi::xml_node node : Children(matches, kDiscovery, "ProbeMatch", kMaxProbeMatches)) {
        const pugi::xml_node reference = FirstChild(node, kAddressing, "EndpointReference");
        const std::string_view address = Text(FirstChild(reference, kAddressing, "Address"));
        if (address.empty() || address.size() > kMaxProbeFieldLength) continue;
        ProbeMatch match;
        match.address = std::string(address);
        match.types = ListItems(Text(FirstChild(node, kDiscovery, "Types")), kMaxTypes);
        match.scopes = ListItems(Text(FirstChild(node, kDiscovery, "Scopes")), kMaxScopes);
        match.xaddrs = ListItems(Text(FirstChild(node, kDiscovery, "XAddrs")), kMaxXAddrs);
        const std::string_view version = Text(FirstChild(node, kDiscovery, "MetadataVersion"));
        std::from_chars(version.data(), version.data() + version.size(), match.metadataVersion);
        out.push_back(std::move(match));
    }
    return out;
}

std::string CameraNameFromScopes(std::span<const std::string> scopes) {
    std::string name = ScopeValue(scopes, "onvif://www.onvif.org/name/");
    if (name.empty()) name = ScopeValue(scopes, "onvif://www.onvif.org/hardware/");
    return name;
}

std::string CameraModelFromScopes(std::span<const std::string> scopes) {
    return ScopeValue(scopes, "onvif://www.onvif.org/hardware/");
}

std::optional<XAddrChoice> ChooseXAddr(std::span<const std::string> xaddrs, std::uint32_t replySource,
                                       std::uint32_t localAddress, std::uint32_t localMask,
                                       std::span<const std::uint32_t> ownAddresses, std::string* whyNot) {
    const auto choose = [](const HttpUrl& url) {
        return XAddrChoice{url.host, url.port, url.path, FormatHttpUrl(url)};
    };
    std::string refusedXAddr;
    for (const std::string& xaddr : xaddrs) {
        const auto url = ParseNumericHttpUrl(xaddr);
        if (!url) continue;
        const char* refusal = Refusal(url->host, localAddress, localMask, ownAddresses);
        if (!refusal) return choose(*url);
        if (refusedXAddr.empty())
            refusedXAddr = "it names " + platform::FormatDottedQuad(url->host) + ", " + refusal + "; ";
    }
    if (const char* refusal = Refusal(replySource, localAddress, localMask, ownAddresses)) {
        if (whyNot)
            *whyNot = refusedXAddr + "its answer came from " + platform::FormatDottedQuad(replySource) +
                      ", " + refusal;
        return std::nullopt;
    }
    HttpUrl fallback{replySource, 80, std::string(kDefaultDevicePath)};
    if (!xaddrs.empty()) {
        if (const auto first = SplitHttpUrl(xaddrs.front())) {
            fallback.port = first->port.value_or(80);
            if (!first->path.empty() && PlainPath(first->path)) fallback.path = PathOrDefault(first->path);
        }
    }
    return choose(fallback);
}

}  // namespace korvane::onvif

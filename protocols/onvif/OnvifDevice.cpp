#include "protocols/onvif/OnvifDevice.h"

#include <algorithm>
#include <charconv>

#include "platform/LocalAddressTable.h"
#include "protocols/NtpServer.h"
#include "protocols/onvif/SoapXml.h"

namespace korvane::onvif {
namespace {

constexpr std::string_view kDevice = "http://www.onvif.org/ver10/device/wsdl";
constexpr std::string_view kSchema = "http://www.onvif.org/ver10/schema";
constexpr std::string_view kError = "http://www.onvif.org/ver10/error";
constexpr std::string_view kWsse =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";

DeviceRequest Request(std::string_view operation, std::string body = {}) {
    DeviceRequest request;
    request.action = std::string(kDevice) + '/' + std::string(operation);
    request.body = util::SecretText(body.empty() ? "<tds:" + std::string(operation) + "/>" : body);
    return request;
}

OnvifError Bad(std::string text) {
    return MakeOnvifError(OnvifErrorKind::BadAnswer, std::move(text));
}

std::string Capped(std::string_view text) {
    return std::string(text.substr(0, kMaxOnvifText));
}

std::optional<bool> Boolean(pugi::xml_node node) {
    const std::string_view text = Text(node);
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return std::nullopt;
}

std::optional<unsigned> Unsigned(pugi::xml_node node, unsigned max) {
    const std::string_view text = Text(node);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

// The response element `name` in the body of `answer`, or the error that the answer is instead.
struct Parsed {
    pugi::xml_document doc;
    pugi::xml_node response;
};
std::optional<SoapFault> FaultIn(const pugi::xml_document& doc) {
    const pugi::xml_node fault = FirstChild(SoapBody(doc), kSoap12Namespace, "Fault");
    if (!fault) return std::nullopt;
    SoapFault out;
    const pugi::xml_node code = FirstChild(fault, kSoap12Namespace, "Code");
    out.code = Capped(Text(FirstChild(code, kSoap12Namespace, "Value")));
    // Subcodes nest; the parser's depth limit bounds this walk.
    for (pugi::xml_node level = code; level; level = FirstChild(level, kSoap12Namespace, "Subcode")) {
        const pugi::xml_node value = FirstChild(level, kSoap12Namespace, "Value");
        if (TextNamesQName(value, kError, "NotAuthorized") ||
            TextNamesQName(value, kWsse, "FailedAuthentication")) {
            out.notAuthorized = true;
        }
        if (level != code) out.subcode = Capped(Text(value));
    }
    const pugi::xml_node reason = FirstChild(fault, kSoap12Namespace, "Reason");
    out.reason = Capped(Text(FirstChild(reason, kSoap12Namespace, "Text")));
    return out;
}

std::optional<OnvifError> ParseResponse(std::string_view answer, std::string_view name, Parsed& parsed) {
    if (!ParseUntrustedXml(answer, kMaxOnvifAnswer, parsed.doc)) return Bad("not a well-formed XML answer");
    if (const auto fault = FaultIn(parsed.doc)) {
        if (fault->notAuthorized) return MakeOnvifError(OnvifErrorKind::LoginRefused, fault->reason);
        return MakeOnvifError(OnvifErrorKind::Fault, fault->reason.empty() ? fault->subcode : fault->reason);
    }
    const pugi::xml_node body = SoapBody(parsed.doc);
    if (!body) return Bad("not a SOAP 1.2 envelope");
    parsed.response = FirstChild(body, kDevice, name);
    if (!parsed.response) return Bad("no " + std::string(name) + " in the answer");
    return std::nullopt;
}

std::vector<std::uint32_t> Ipv4List(pugi::xml_node parent, std::string_view ns, std::string_view local) {
    std::vector<std::uint32_t> out;
    for (const pugi::xml_node node : Children(parent, ns, local, kMaxOnvifListItems)) {
        if (const auto address = platform::ParseDottedQuad(Text(node))) out.push_back(*address);
    }
    return out;
}

// IPAddress elements (Type, IPv4Address) whose type is IPv4.
std::vector<std::uint32_t> IpAddressList(pugi::xml_node parent, std::string_view local) {
    std::vector<std::uint32_t> out;
    for (const pugi::xml_node node : Children(parent, kSchema, local, kMaxOnvifListItems)) {
        if (Text(FirstChild(node, kSchema, "Type")) != "IPv4") continue;
        if (const auto address = platform::ParseDottedQuad(Text(FirstChild(node, kSchema, "IPv4Address")))) {
            out.push_back(*address);
        }
    }
    return out;
}

std::optional<Ipv4Prefix> Prefix(pugi::xml_node node) {
    const auto address = platform::ParseDottedQuad(Text(FirstChild(node, kSchema, "Address")));
    const auto length = Unsigned(FirstChild(node, kSchema, "PrefixLength"), 32);
    if (!address || !length) return std::nullopt;
    return Ipv4Prefix{*address, *length};
}

}  // namespace

DeviceRequest GetSystemDateAndTimeRequest() {
    return Request("GetSystemDateAndTime");
}
DeviceRequest GetDeviceInformationRequest() {
    return Request("GetDeviceInformation");
}
DeviceRequest GetNetworkInterfacesRequest() {
    return Request("GetNetworkInterfaces");
}
DeviceRequest GetNetworkDefaultGatewayRequest() {
    return Request("GetNetworkDefaultGateway");
}
DeviceRequest GetDnsRequest() {
    return Request("GetDNS");
}
DeviceRequest GetNetworkProtocolsRequest() {
    return Request("GetNetworkProtocols");
}
DeviceRequest SystemRebootRequest() {
    return Request("SystemReboot");
}

DeviceRequest SetNetworkProtocolsRequest(std::uint16_t httpPort) {
    return Request("SetNetworkProtocols",
                   "<tds:SetNetworkProtocols><tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Enabled>true"
                   "</tt:Enabled><tt:Port>" +
                       std::to_string(httpPort) +
                       "</tt:Port></tds:NetworkProtocols></tds:SetNetworkProtocols>");
}

DeviceRequest SetDnsRequest(bool fromDhcp, const std::vector<std::uint32_t>& servers) {
    std::string body = "<tds:SetDNS><tds:FromDHCP>";
    body += fromDhcp ? "true" : "false";
    body += "</tds:FromDHCP>";
    if (!fromDhcp) {
        for (const std::uint32_t server : servers) {
            body += "<tds:DNSManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>" +
                    platform::FormatDottedQuad(server) + "</tt:IPv4Address></tds:DNSManual>";
        }
    }
    body += "</tds:SetDNS>";
    return Request("SetDNS", std::move(body));
}

DeviceRequest SetNetworkDefaultGatewayRequest(const std::vector<std::uint32_t>& gateways) {
    std::string body = "<tds:SetNetworkDefaultGateway>";
    for (const std::uint32_t gateway : gateways) {
        body += "<tds:IPv4Address>" + platform::FormatDottedQuad(gateway) + "</tds:IPv4Address>";
    }
    body += "</tds:SetNetworkDefaultGateway>";
    return Request("SetNetworkDefaultGateway", std::move(body));
}

DeviceRequest SetNetworkInterfacesRequest(std::string_view token, bool dhcp, std::uint32_t address,
                                          unsigned prefixLength) {
    std::string body = "<tds:SetNetworkInterfaces><tds:InterfaceToken>" + XmlEscape(token) +
                       "</tds:InterfaceToken><tds:NetworkInterface><tt:Enabled>true</tt:Enabled>"
                       "<tt:IPv4><tt:Enabled>true</tt:Enabled>";
    if (dhcp) {
        body += "<tt:DHCP>true</tt:DHCP>";
    } else {
        body += "<tt:Manual><tt:Address>" + platform::FormatDottedQuad(address) +
                "</tt:Address><tt:PrefixLength>" + std::to_string(prefixLength) +
                "</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP>";
    }
    body += "</tt:IPv4></tds:NetworkInterface></tds:SetNetworkInterfaces>";
    return Request("SetNetworkInterfaces", std::move(body));
}

DeviceRequest SetSystemDateAndTimeRequest(std::chrono::system_clock::time_point utc) {
    using namespace std::chrono;
    const sys_days day = floor<days>(utc);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{floor<seconds>(utc - day)};
    const auto element = [](std::string_view name, long long value) {
        return "<tt:" + std::string(name) + ">" + std::to_string(value) + "</tt:" + std::string(name) + ">";
    };
    return Request(
        "SetSystemDateAndTime",
        "<tds:SetSystemDateAndTime><tds:DateTimeType>Manual</tds:DateTimeType><tds:DaylightSavings>"
        "false</tds:DaylightSavings><tds:UTCDateTime><tt:Date>" +
            element("Year", static_cast<int>(date.year())) +
            element("Month", static_cast<unsigned>(date.month())) +
            element("Day", static_cast<unsigned>(date.day())) + "</tt:Date><tt:Time>" +
            element("Hour", time.hours().count()) + element("Minute", time.minutes().count()) +
            element("Second", time.seconds().count()) +
            "</tt:Time></tds:UTCDateTime></tds:SetSystemDateAndTime>");
}

DeviceRequest SetSystemDateAndTimeNtpRequest() {
    return Request("SetSystemDateAndTime",
                   "<tds:SetSystemDateAndTime><tds:DateTimeType>NTP</tds:DateTimeType><tds:DaylightSavings>"
                   "false</tds:DaylightSavings></tds:SetSystemDateAndTime>");
}

DeviceRequest GetNtpRequest() {
    return Request("GetNTP");
}

DeviceRequest SetNtpRequest(std::string_view server) {
    const bool ipv4 = protocols::KindOfNtpServer(server) == protocols::NtpServerKind::Ipv4;
    return Request("SetNTP",
                   "<tds:SetNTP><tds:FromDHCP>false</tds:FromDHCP><tds:NTPManual><tt:Type>" +
                       std::string(ipv4 ? "IPv4</tt:Type><tt:IPv4Address>" : "DNS</tt:Type><tt:DNSname>") +
                       XmlEscape(server) + (ipv4 ? "</tt:IPv4Address>" : "</tt:DNSname>") +
                       "</tds:NTPManual></tds:SetNTP>");
}

DeviceRequest GetUsersRequest() {
    return Request("GetUsers");
}

DeviceRequest SetUserRequest(std::string_view user, const util::SecretText& password,
                             std::string_view level) {
    DeviceRequest request;
    request.action = std::string(kDevice) + "/SetUser";
    request.body.Append("<tds:SetUser><tds:User><tt:Username>" + XmlEscape(user) +
                        "</tt:Username><tt:Password>");
    AppendXmlEscaped(request.body, password.View());
    request.body.Append("</tt:Password><tt:UserLevel>" + XmlEscape(level) +
                        "</tt:UserLevel></tds:User></tds:SetUser>");
    return request;
}

util::SecretText SoapEnvelope(const DeviceRequest& request, std::string_view securityHeader) {
    util::SecretText out(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                         R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope")"
                         R"( xmlns:tds="http://www.onvif.org/ver10/device/wsdl")"
                         R"( xmlns:tt="http://www.onvif.org/ver10/schema">)");
    if (!securityHeader.empty()) {
        out.Append("<s:Header>");
        out.Append(securityHeader);
        out.Append("</s:Header>");
    }
    out.Append("<s:Body>");
    out.Append(request.body.View());
    out.Append("</s:Body></s:Envelope>");
    return out;
}

std::optional<SoapFault> ParseSoapFault(std::string_view answer) {
    pugi::xml_document doc;
    if (!ParseUntrustedXml(answer, kMaxOnvifAnswer, doc)) return std::nullopt;
    return FaultIn(doc);
}

Result<std::chrono::system_clock::time_point> ParseSystemDateAndTime(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetSystemDateAndTimeResponse", parsed)) return *error;
    const pugi::xml_node utc =
        FirstChild(FirstChild(parsed.response, kDevice, "SystemDateAndTime"), kSchema, "UTCDateTime");
    const pugi::xml_node date = FirstChild(utc, kSchema, "Date");
    const pugi::xml_node time = FirstChild(utc, kSchema, "Time");
    const auto year = Unsigned(FirstChild(date, kSchema, "Year"), 9999);
    const auto month = Unsigned(FirstChild(date, kSchema, "Month"), 12);
    const auto day = Unsigned(FirstChild(date, kSchema, "Day"), 31);
    const auto hour = Unsigned(FirstChild(time, kSchema, "Hour"), 23);
    const auto minute = Unsigned(FirstChild(time, kSchema, "Minute"), 59);
    const auto second = Unsigned(FirstChild(time, kSchema, "Second"), 60);
    if (!year || !month || !day || !hour || !minute || !second)
        return Bad("no UTC date and time in the answer");
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                             std::chrono::day(*day)};
    if (!ymd.ok()) return Bad("an impossible UTC date in the answer");
    // The clock's nanoseconds end in 2262; a camera's clock past this is out of order, not a date.
    if (ymd.year() < std::chrono::year(1970) || ymd.year() > std::chrono::year(2200))
        return Bad("a UTC date out of range in the answer");
    return system_clock::time_point(sys_days(ymd) + hours(*hour) + minutes(*minute) + seconds(*second));
}

Result<DeviceInformation> ParseDeviceInformation(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetDeviceInformationResponse", parsed)) return *error;
    const auto field = [&](std::string_view name) {
        return Capped(Text(FirstChild(parsed.response, kDevice, name)));
    };
    DeviceInformation out;
    out.manufacturer = field("Manufacturer");
    out.model = field("Model");
    out.firmwareVersion = field("FirmwareVersion");
    out.serialNumber = field("SerialNumber");
    out.hardwareId = field("HardwareId");
    return out;
}

Result<DateTimeSetting> ParseDateTimeSetting(std::string_view answer) {
    auto utc = ParseSystemDateAndTime(answer);
    if (!utc) return utc.error();
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetSystemDateAndTimeResponse", parsed)) return *error;
    const std::string_view type =
        Text(FirstChild(FirstChild(parsed.response, kDevice, "SystemDateAndTime"), kSchema, "DateTimeType"));
    return DateTimeSetting{type == "NTP", utc.value()};
}

Result<std::vector<std::string>> ParseNtp(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetNTPResponse", parsed)) return *error;
    const pugi::xml_node info = FirstChild(parsed.response, kDevice, "NTPInformation");
    if (!info) return Bad("no NTPInformation in the answer");
    std::vector<std::string> out;
    for (const pugi::xml_node node : Children(info, kSchema, "NTPManual", kMaxOnvifListItems)) {
        const std::string_view type = Text(FirstChild(node, kSchema, "Type"));
        const std::string_view value =
            Text(FirstChild(node, kSchema, type == "DNS" ? "DNSname" : "IPv4Address"));
        if (!value.empty()) out.push_back(Capped(value));
    }
    return out;
}

Result<std::vector<UserInfo>> ParseUsers(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetUsersResponse", parsed)) return *error;
    std::vector<UserInfo> out;
    for (const pugi::xml_node node : Children(parsed.response, kDevice, "User", kMaxOnvifListItems)) {
        UserInfo user;
        user.name = Capped(Text(FirstChild(node, kSchema, "Username")));
        user.level = Capped(Text(FirstChild(node, kSchema, "UserLevel")));
        out.push_back(std::move(user));
    }
    return out;
}

Result<std::vector<NetworkInterfaceInfo>> ParseNetworkInterfaces(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetNetworkInterfacesResponse", parsed)) return *error;
    std::vector<NetworkInterfaceInfo> out;
    for (const pugi::xml_node node :
         Children(parsed.response, kDevice, "NetworkInterfaces", kMaxOnvifListItems)) {
        NetworkInterfaceInfo info;
        info.token = Capped(node.attribute("token").value());
        if (info.token.empty()) return Bad("a network interface without a token");
        info.enabled = Boolean(FirstChild(node, kSchema, "Enabled")).value_or(false);
        info.hwAddress = Capped(Text(FirstChild(FirstChild(node, kSchema, "Info"), kSchema, "HwAddress")));
        const pugi::xml_node ipv4 = FirstChild(node, kSchema, "IPv4");
        info.ipv4Enabled = Boolean(FirstChild(ipv4, kSchema, "Enabled")).value_or(false);
        const pugi::xml_node config = FirstChild(ipv4, kSchema, "Config");
        info.dhcp = Boolean(FirstChild(config, kSchema, "DHCP")).value_or(false);
        for (const pugi::xml_node manual : Children(config, kSchema, "Manual", kMaxOnvifListItems)) {
            if (const auto prefix = Prefix(manual)) info.manual.push_back(*prefix);
        }
        info.fromDhcp = Prefix(FirstChild(config, kSchema, "FromDHCP"));
        out.push_back(std::move(info));
    }
    return out;
}

Result<std::vector<std::uint32_t>> ParseNetworkDefaultGateway(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetNetworkDefaultGatewayResponse", parsed)) return *error;
    const pugi::xml_node gateway = FirstChild(parsed.response, kDevice, "NetworkGateway");
    if (!gateway) return Bad("no NetworkGateway in the answer");
    return Ipv4List(gateway, kSchema, "IPv4Address");
}

Result<DnsInformation> ParseDns(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetDNSResponse", parsed)) return *error;
    const pugi::xml_node info = FirstChild(parsed.response, kDevice, "DNSInformation");
    if (!info) return Bad("no DNSInformation in the answer");
    DnsInformation out;
    out.fromDhcp = Boolean(FirstChild(info, kSchema, "FromDHCP")).value_or(false);
    out.manual = IpAddressList(info, "DNSManual");
    out.viaDhcp = IpAddressList(info, "DNSFromDHCP");
    return out;
}

Result<std::vector<NetworkProtocol>> ParseNetworkProtocols(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "GetNetworkProtocolsResponse", parsed)) return *error;
    std::vector<NetworkProtocol> out;
    for (const pugi::xml_node node :
         Children(parsed.response, kDevice, "NetworkProtocols", kMaxOnvifListItems)) {
        NetworkProtocol protocol;
        protocol.name = Capped(Text(FirstChild(node, kSchema, "Name")));
        protocol.enabled = Boolean(FirstChild(node, kSchema, "Enabled")).value_or(false);
        for (const pugi::xml_node port : Children(node, kSchema, "Port", kMaxOnvifListItems)) {
            if (const auto value = Unsigned(port, 65535); value && *value > 0) {
                protocol.ports.push_back(static_cast<std::uint16_t>(*value));
            }
        }
        out.push_back(std::move(protocol));
    }
    return out;
}

Result<bool> ParseSetNetworkInterfaces(std::string_view answer) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, "SetNetworkInterfacesResponse", parsed)) return *error;
    const auto reboot = Boolean(FirstChild(parsed.response, kDevice, "RebootNeeded"));
    if (!reboot) return Bad("no RebootNeeded in the answer");
    return *reboot;
}

Result<void> ParseEmptyAnswer(std::string_view answer, std::string_view responseName) {
    Parsed parsed;
    if (auto error = ParseResponse(answer, responseName, parsed)) return *error;
    return {};
}

}  // namespace korvane::onvif

#pragma once

#include <string>

// Device-service answers as cameras send them, written after the ONVIF device WSDL
// (ver10/device/wsdl/devicemgmt.wsdl) and schema (ver10/schema/onvif.xsd): the typical long list
// of namespace declarations on the envelope, tt for the schema types, tds for the responses.
namespace korvane::transport::onvifanswers {

// The body is pasted in as it is, without escaping, so callers supply well-formed XML and write &
// as &amp;. A new prefix used in a body has to be declared here, or the document is no longer
// namespace-valid.
inline std::string Envelope(const std::string& body) {
    // The raw string starts directly with <?xml because an XML declaration may stand only at the
    // very beginning of a document; a line break before it would make the answer malformed.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" xmlns:SOAP-ENC="http://www.w3.org/2003/05/soap-encoding" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:wsa="http://www.w3.org/2005/08/addressing" xmlns:wsse="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd" xmlns:tt="http://www.onvif.org/ver10/schema" xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:ter="http://www.onvif.org/ver10/error">
<SOAP-ENV:Body>)" +
           body + "</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
}

// The arguments fill UTCDateTime. LocalDateTime stays at midnight on 1 January 2000 and the zone
// is not UTC, so a reader that takes the local time gets a clock that is years off. The arguments
// run from year to second, while the XML puts the time before the date.
inline std::string SystemDateAndTime(int year, int month, int day, int hour, int minute, int second) {
    // Numbers go out without leading zeros, so a second of 7 is sent as "7", not "07".
    const auto n = [](int v) { return std::to_string(v); };
    return Envelope(
        "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>NTP</tt:DateTimeType>"
        "<tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>CST-8</tt:TZ></tt:TimeZone>"
        "<tt:UTCDateTime><tt:Time><tt:Hour>" +
        n(hour) + "</tt:Hour><tt:Minute>" + n(minute) + "</tt:Minute><tt:Second>" + n(second) +
        "</tt:Second></tt:Time><tt:Date><tt:Year>" + n(year) + "</tt:Year><tt:Month>" + n(month) +
        "</tt:Month><tt:Day>" + n(day) +
        "</tt:Day></tt:Date></tt:UTCDateTime><tt:LocalDateTime><tt:Time><tt:Hour>0</tt:Hour><tt:Minute>0"
        "</tt:Minute><tt:Second>0</tt:Second></tt:Time><tt:Date><tt:Year>2000</tt:Year><tt:Month>1</tt:Month>"
        "<tt:Day>1</tt:Day></tt:Date></tt:LocalDateTime></tds:SystemDateAndTime></"
        "tds:GetSystemDateAndTimeResponse>");
}

// The serial number holds an escaped ampersand: after XML decoding it reads 4L0123PAZ&1, so it
// shows whether entities are resolved. The client tests compare the model, "IPC-B140", so a change
// here has to be made there too.
inline std::string DeviceInformation() {
    return Envelope(
        "<tds:GetDeviceInformationResponse><tds:Manufacturer>Acme</tds:Manufacturer><tds:Model>IPC-B140"
        "</tds:Model><tds:FirmwareVersion>V5.5.1 build 220310</tds:FirmwareVersion><tds:SerialNumber>"
        "4L0123PAZ&amp;1</tds:SerialNumber><tds:HardwareId>1.00</tds:HardwareId></"
        "tds:GetDeviceInformationResponse>");
}

inline std::string NetworkInterfaces(const std::string& address = "192.168.1.108", bool dhcp = false) {
    return Envelope(
        R"(<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces token="eth0"><tt:Enabled>true</tt:Enabled>)"
        "<tt:Info><tt:Name>eth0</tt:Name><tt:HwAddress>00:12:34:56:78:9a</tt:HwAddress><tt:MTU>1500</tt:MTU>"
        "</tt:Info><tt:Link><tt:AdminSettings><tt:AutoNegotiation>true</tt:AutoNegotiation><tt:Speed>100"
        "</tt:Speed><tt:Duplex>Full</tt:Duplex></tt:AdminSettings><tt:OperSettings><tt:AutoNegotiation>true"
        "</tt:AutoNegotiation><tt:Speed>100</tt:Speed><tt:Duplex>Full</tt:Duplex></tt:OperSettings>"
        "<tt:InterfaceType>6</tt:InterfaceType></tt:Link><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config>"
        "<tt:Manual><tt:Address>" +
        address +
        "</tt:Address><tt:PrefixLength>24</tt:PrefixLength></tt:Manual>"
        "<tt:LinkLocal><tt:Address>169.254.77.1</tt:Address><tt:PrefixLength>16</tt:PrefixLength></"
        "tt:LinkLocal>"
        "<tt:FromDHCP><tt:Address>192.168.1.201</tt:Address><tt:PrefixLength>24</tt:PrefixLength></"
        "tt:FromDHCP>"
        "<tt:DHCP>" +
        (dhcp ? "true" : "false") +
        "</tt:DHCP></tt:Config></tt:IPv4></tds:NetworkInterfaces>"
        R"(<tds:NetworkInterfaces token="wlan0"><tt:Enabled>false</tt:Enabled><tt:IPv4><tt:Enabled>false)"
        "</tt:Enabled><tt:Config><tt:DHCP>true</tt:DHCP></tt:Config></tt:IPv4></tds:NetworkInterfaces>"
        "</tds:GetNetworkInterfacesResponse>");
}

inline std::string NetworkDefaultGateway() {
    return Envelope(
        "<tds:GetNetworkDefaultGatewayResponse><tds:NetworkGateway><tt:IPv4Address>192.168.1.1</"
        "tt:IPv4Address>"
        "</tds:NetworkGateway></tds:GetNetworkDefaultGatewayResponse>");
}

inline std::string Dns() {
    return Envelope(
        "<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>false</"
        "tt:FromDHCP><tt:DNSFromDHCP><tt:Type>IPv4"
        "</tt:Type><tt:IPv4Address>192.168.1.2</tt:IPv4Address></tt:DNSFromDHCP><tt:DNSManual><tt:Type>IPv6"
        "</tt:Type><tt:IPv6Address>fe80::1</tt:IPv6Address></tt:DNSManual><tt:DNSManual><tt:Type>IPv4</"
        "tt:Type>"
        "<tt:IPv4Address>8.8.8.8</tt:IPv4Address></tt:DNSManual></tds:DNSInformation></tds:GetDNSResponse>");
}

// The argument sets the HTTP port alone. HTTPS on 443 is present but disabled, and RTSP on 554 is
// enabled, so the port has to be found by the protocol's name: with 8080 passed in, neither 443
// nor 554 may come back.
inline std::string NetworkProtocols(int httpPort = 80) {
    return Envelope(
        "<tds:GetNetworkProtocolsResponse><tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Enabled>true"
        "</tt:Enabled><tt:Port>" +
        std::to_string(httpPort) +
        "</tt:Port></tds:NetworkProtocols><tds:NetworkProtocols>"
        "<tt:Name>HTTPS</tt:Name><tt:Enabled>false</tt:Enabled><tt:Port>443</tt:Port></tds:NetworkProtocols>"
        "<tds:NetworkProtocols><tt:Name>RTSP</tt:Name><tt:Enabled>true</tt:Enabled><tt:Port>554</tt:Port>"
        "</tds:NetworkProtocols></tds:GetNetworkProtocolsResponse>");
}

// Takes the full element name including its ending, because nothing but the prefix is added:
// "SetDNSResponse" gives <tds:SetDNSResponse/>.
inline std::string Empty(const std::string& response) {
    return Envelope("<tds:" + response + "/>");
}

inline std::string SetNetworkInterfaces(bool rebootNeeded) {
    // The std::string around the first literal is needed: a literal plus the result of the ?:
    // would add two char pointers, which does not compile.
    return Envelope(std::string("<tds:SetNetworkInterfacesResponse><tds:RebootNeeded>") +
                    (rebootNeeded ? "true" : "false") +
                    "</tds:RebootNeeded></tds:SetNetworkInterfacesResponse>");
}

inline std::string SystemReboot() {
    return Envelope(
        "<tds:SystemRebootResponse><tds:Message>Rebooting in 30 seconds</tds:Message>"
        "</tds:SystemRebootResponse>");
}

// A SOAP 1.2 fault: the code's value, an optional subcode (ter:NotAuthorized), a reason.
inline std::string Fault(const std::string& code, const std::string& subcode, const std::string& reason) {
    // The code and subcode are qualified names written as text, so their prefixes must be ones
    // that Envelope declares, SOAP-ENV and ter.
    std::string codeXml = "<SOAP-ENV:Code><SOAP-ENV:Value>" + code + "</SOAP-ENV:Value>";
    // An empty subcode leaves the element out altogether, as SOAP 1.2 allows, where an empty Value
    // would not be a valid name.
    if (!subcode.empty())
        codeXml += "<SOAP-ENV:Subcode><SOAP-ENV:Value>" + subcode + "</SOAP-ENV:Value></SOAP-ENV:Subcode>";
    // Closed after the subcode because SOAP 1.2 nests Subcode inside Code, beside its Value.
    codeXml += "</SOAP-ENV:Code>";
    return Envelope("<SOAP-ENV:Fault>" + codeXml + R"(<SOAP-ENV:Reason><SOAP-ENV:Text xml:lang="en">)" +
                    reason + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>");
}

// The refusal that arrives as a SOAP fault and not as an HTTP challenge. The tests send it with
// status 400 as well as 500.
inline std::string NotAuthorized() {
    return Fault("SOAP-ENV:Sender", "ter:NotAuthorized", "Sender not Authorized");
}

}  // namespace korvane::transport::onvifanswers

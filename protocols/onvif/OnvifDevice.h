#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/DeviceService.h"
#include "protocols/onvif/OnvifResult.h"
#include "util/SecretText.h"

namespace korvane::onvif {

// The ONVIF device service's requests (SOAP 1.2) and the parsers of their answers. Every function
// here: any thread.

inline constexpr std::size_t kMaxOnvifAnswer = 256 * 1024;
inline constexpr std::size_t kMaxOnvifText = 256;  // longer texts are cut
inline constexpr std::size_t kMaxOnvifListItems =
    16;  // further interfaces, addresses, protocols are left out

// The body may carry a password (SetUser), so it lives in wiped memory from its first byte on.
struct DeviceRequest {
    std::string action;     // SOAP action URI, e.g. "http://www.onvif.org/ver10/device/wsdl/GetDNS"
    util::SecretText body;  // what goes inside <s:Body>
};

DeviceRequest GetSystemDateAndTimeRequest();
DeviceRequest GetDeviceInformationRequest();
DeviceRequest GetNetworkInterfacesRequest();
DeviceRequest GetNetworkDefaultGatewayRequest();
DeviceRequest GetDnsRequest();
DeviceRequest GetNetworkProtocolsRequest();
DeviceRequest SetNetworkProtocolsRequest(std::uint16_t httpPort);
// Manual DNS servers (host order; none: an empty list) or, with `fromDhcp`, DNS from DHCP.
DeviceRequest SetDnsRequest(bool fromDhcp, const std::vector<std::uint32_t>& servers);
// No gateway: an empty list clears it.
DeviceRequest SetNetworkDefaultGatewayRequest(const std::vector<std::uint32_t>& gateways);
// A manual IPv4 address with its prefix length, or DHCP when `dhcp` (address and prefix unused).
DeviceRequest SetNetworkInterfacesRequest(std::string_view token, bool dhcp, std::uint32_t address,
                                          unsigned prefixLength);
DeviceRequest SystemRebootRequest();
// The clock set by hand to `utc` (whole seconds); the camera's time zone is left as it is.
DeviceRequest SetSystemDateAndTimeRequest(std::chrono::system_clock::time_point utc);
// The clock kept by NTP (the server given with SetNtpRequest).
DeviceRequest SetSystemDateAndTimeNtpRequest();
DeviceRequest GetNtpRequest();
// One NTP server by hand: an IPv4 address or a DNS name, as protocols::KindOfNtpServer says.
DeviceRequest SetNtpRequest(std::string_view server);
DeviceRequest GetUsersRequest();
// The user's password, its level kept as given ("Administrator", "Operator", "User").
DeviceRequest SetUserRequest(std::string_view user, const util::SecretText& password, std::string_view level);

// The whole envelope; `securityHeader` (a <wsse:Security> element) goes into a SOAP header.
util::SecretText SoapEnvelope(const DeviceRequest& request, std::string_view securityHeader = {});

struct SoapFault {
    std::string code;     // e.g. "s:Sender" as written
    std::string subcode;  // innermost subcode as written, e.g. "ter:NotAuthorized"
    std::string reason;
    bool notAuthorized = false;  // ter:NotAuthorized or wsse:FailedAuthentication anywhere in the codes
};
// The SOAP 1.2 fault an answer carries; nullopt when it is not a fault (or not SOAP at all).
std::optional<SoapFault> ParseSoapFault(std::string_view answer);

using DeviceInformation = protocols::DeviceInformation;

struct Ipv4Prefix {
    std::uint32_t address = 0;  // host order
    unsigned prefixLength = 0;
};

struct NetworkInterfaceInfo {
    std::string token;
    bool enabled = false;
    std::string hwAddress;  // as the camera writes it, e.g. "00:12:34:56:78:9a"
    bool ipv4Enabled = false;
    bool dhcp = false;
    std::vector<Ipv4Prefix> manual;
    std::optional<Ipv4Prefix> fromDhcp;
};

struct DnsInformation {
    bool fromDhcp = false;
    std::vector<std::uint32_t> manual;   // IPv4 only, host order
    std::vector<std::uint32_t> viaDhcp;  // DNSFromDHCP, IPv4 only
};

struct NetworkProtocol {
    std::string name;  // "HTTP", "HTTPS", "RTSP"
    bool enabled = false;
    std::vector<std::uint16_t> ports;
};

// Each parser refuses (BadAnswer) an answer that is not the expected response, and reports a SOAP
// fault as Fault with its reason.
Result<std::chrono::system_clock::time_point> ParseSystemDateAndTime(std::string_view answer);
Result<DeviceInformation> ParseDeviceInformation(std::string_view answer);
Result<std::vector<NetworkInterfaceInfo>> ParseNetworkInterfaces(std::string_view answer);
Result<std::vector<std::uint32_t>> ParseNetworkDefaultGateway(std::string_view answer);
Result<DnsInformation> ParseDns(std::string_view answer);
Result<std::vector<NetworkProtocol>> ParseNetworkProtocols(std::string_view answer);
// RebootNeeded of a SetNetworkInterfaces answer.
Result<bool> ParseSetNetworkInterfaces(std::string_view answer);
struct DateTimeSetting {
    bool ntp = false;  // DateTimeType NTP, else Manual
    std::chrono::system_clock::time_point utc;
};
Result<DateTimeSetting> ParseDateTimeSetting(std::string_view answer);
// The NTP servers given by hand (NTPManual), as written: IPv4 addresses and DNS names.
Result<std::vector<std::string>> ParseNtp(std::string_view answer);
struct UserInfo {
    std::string name;
    std::string level;
};
Result<std::vector<UserInfo>> ParseUsers(std::string_view answer);

// Answers without content: SetNetworkProtocols, SetDNS, SetNetworkDefaultGateway, SystemReboot
// (its Message is not needed), SetSystemDateAndTime, SetNTP, SetUser. `responseName` is the local name, e.g.
// "SetDNSResponse".
Result<void> ParseEmptyAnswer(std::string_view answer, std::string_view responseName);

}  // namespace korvane::onvif

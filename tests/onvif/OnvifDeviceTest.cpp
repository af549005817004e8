#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "protocols/NtpServer.h"
#include "protocols/onvif/OnvifDevice.h"
#include "tests/onvif/OnvifAnswers.h"
#include "tests/onvif/OnvifTestSupport.h"

namespace korvane::transport {
namespace {

using onviftest::Ip;

namespace answers = onvifanswers;

// Ends right after the envelope's opening tag, so a test can append either a Header or the Body.
// The two raw literals join without a line break, and the space closing the first one separates
// two attributes.
constexpr const char* kHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" )"
    R"(xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema">)";

// Requests as the device WSDL's messages lay them out (element order of the schema's sequences).
TEST(OnvifDevice, RequestBytes) {
    const std::string head = kHead;
    // A request as its action and envelope.
    struct Made {
        std::string action;
        std::string envelope;
        Made(const onvif::DeviceRequest& request)
            : action(request.action), envelope(onvif::SoapEnvelope(request).View()) {}
    };
    struct Case {
        Made request;
        std::string action;
        std::string body;
    };
    const std::vector<Case> cases = {
        {onvif::GetDeviceInformationRequest(), "GetDeviceInformation", "<tds:GetDeviceInformation/>"},
        {onvif::GetSystemDateAndTimeRequest(), "GetSystemDateAndTime", "<tds:GetSystemDateAndTime/>"},
        {onvif::GetDnsRequest(), "GetDNS", "<tds:GetDNS/>"},
        {onvif::SetNetworkProtocolsRequest(8080), "SetNetworkProtocols",
         "<tds:SetNetworkProtocols><tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Enabled>true</tt:Enabled>"
         "<tt:Port>8080</tt:Port></tds:NetworkProtocols></tds:SetNetworkProtocols>"},
        {onvif::SetDnsRequest(false, {Ip(8, 8, 8, 8), Ip(1, 1, 1, 1)}), "SetDNS",
         "<tds:SetDNS><tds:FromDHCP>false</tds:FromDHCP><tds:DNSManual><tt:Type>IPv4</"
         "tt:Type><tt:IPv4Address>"
         "8.8.8.8</tt:IPv4Address></tds:DNSManual><tds:DNSManual><tt:Type>IPv4</"
         "tt:Type><tt:IPv4Address>1.1.1.1"
         "</tt:IPv4Address></tds:DNSManual></tds:SetDNS>"},
        {onvif::SetDnsRequest(true, {Ip(8, 8, 8, 8)}), "SetDNS",
         "<tds:SetDNS><tds:FromDHCP>true</tds:FromDHCP></tds:SetDNS>"},
        {onvif::SetNetworkDefaultGatewayRequest({Ip(192, 168, 1, 1)}), "SetNetworkDefaultGateway",
         "<tds:SetNetworkDefaultGateway><tds:IPv4Address>192.168.1.1</tds:IPv4Address></"
         "tds:SetNetworkDefaultGateway>"},
        {onvif::SetNetworkDefaultGatewayRequest({}), "SetNetworkDefaultGateway",
         "<tds:SetNetworkDefaultGateway></tds:SetNetworkDefaultGateway>"},
        {onvif::SetNetworkInterfacesRequest("eth<0>", false, Ip(192, 168, 1, 50), 24), "SetNetworkInterfaces",
         "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth&lt;0&gt;</"
         "tds:InterfaceToken><tds:NetworkInterface>"
         "<tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</"
         "tt:Enabled><tt:Manual><tt:Address>192.168.1.50"
         "</tt:Address><tt:PrefixLength>24</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:IPv4>"
         "</tds:NetworkInterface></tds:SetNetworkInterfaces>"},
        {onvif::SetNetworkInterfacesRequest("eth0", true, 0, 0), "SetNetworkInterfaces",
         "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth0</tds:InterfaceToken><tds:NetworkInterface>"
         "<tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:DHCP>true</tt:DHCP></"
         "tt:IPv4>"
         "</tds:NetworkInterface></tds:SetNetworkInterfaces>"},
        {onvif::SystemRebootRequest(), "SystemReboot", "<tds:SystemReboot/>"},
        {onvif::SetSystemDateAndTimeRequest(std::chrono::sys_days(std::chrono::year(2026) / 3 / 9) +
                                            std::chrono::hours(7) + std::chrono::minutes(5) +
                                            std::chrono::milliseconds(59'900)),
         "SetSystemDateAndTime",
         "<tds:SetSystemDateAndTime><tds:DateTimeType>Manual</tds:DateTimeType><tds:DaylightSavings>false"
         "</tds:DaylightSavings><tds:UTCDateTime><tt:Date><tt:Year>2026</tt:Year><tt:Month>3</tt:Month>"
         "<tt:Day>9</tt:Day></tt:Date><tt:Time><tt:Hour>7</tt:Hour><tt:Minute>5</tt:Minute><tt:Second>59"
         "</tt:Second></tt:Time></tds:UTCDateTime></tds:SetSystemDateAndTime>"},
        {onvif::SetSystemDateAndTimeNtpRequest(), "SetSystemDateAndTime",
         "<tds:SetSystemDateAndTime><tds:DateTimeType>NTP</tds:DateTimeType><tds:DaylightSavings>false"
         "</tds:DaylightSavings></tds:SetSystemDateAndTime>"},
        {onvif::GetNtpRequest(), "GetNTP", "<tds:GetNTP/>"},
        {onvif::SetNtpRequest("192.168.1.5"), "SetNTP",
         "<tds:SetNTP><tds:FromDHCP>false</tds:FromDHCP><tds:NTPManual><tt:Type>IPv4</tt:Type>"
         "<tt:IPv4Address>192.168.1.5</tt:IPv4Address></tds:NTPManual></tds:SetNTP>"},
        {onvif::SetNtpRequest("ntp.lab-1.example"), "SetNTP",
         "<tds:SetNTP><tds:FromDHCP>false</tds:FromDHCP><tds:NTPManual><tt:Type>DNS</tt:Type>"
         "<tt:DNSname>ntp.lab-1.example</tt:DNSname></tds:NTPManual></tds:SetNTP>"},
        {onvif::GetUsersRequest(), "GetUsers", "<tds:GetUsers/>"},
        {onvif::SetUserRequest("op<1>", util::SecretText("a&b\"c'd>"), "Operator"), "SetUser",
         "<tds:SetUser><tds:User><tt:Username>op&lt;1&gt;</tt:Username><tt:Password>a&amp;b&quot;c&apos;d&gt;"
         "</tt:Password><tt:UserLevel>Operator</tt:UserLevel></tds:User></tds:SetUser>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ("http://www.onvif.org/ver10/device/wsdl/" + c.action, c.request.action);
        EXPECT_EQ(head + "<s:Body>" + c.body + "</s:Body></s:Envelope>", c.request.envelope) << c.action;
    }
    EXPECT_EQ(head + "<s:Header><h/></s:Header><s:Body><tds:GetDNS/></s:Body></s:Envelope>",
              onvif::SoapEnvelope(onvif::GetDnsRequest(), "<h/>").View());
}

TEST(OnvifDevice, DeviceInformationAnswer) {
    const auto info = onvif::ParseDeviceInformation(answers::DeviceInformation());
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ("Acme", info.value().manufacturer);
    EXPECT_EQ("IPC-B140", info.value().model);
    EXPECT_EQ("V5.5.1 build 220310", info.value().firmwareVersion);
    EXPECT_EQ("4L0123PAZ&1", info.value().serialNumber);
    EXPECT_EQ("1.00", info.value().hardwareId);
}

TEST(OnvifDevice, NetworkAnswers) {
    const auto interfaces = onvif::ParseNetworkInterfaces(answers::NetworkInterfaces());
    ASSERT_TRUE(interfaces) << interfaces.error().text;
    ASSERT_EQ(2u, interfaces.value().size());
    const auto& eth0 = interfaces.value()[0];
    EXPECT_EQ("eth0", eth0.token);
    EXPECT_TRUE(eth0.enabled);
    EXPECT_EQ("00:12:34:56:78:9a", eth0.hwAddress);
    EXPECT_TRUE(eth0.ipv4Enabled);
    EXPECT_FALSE(eth0.dhcp);
    ASSERT_EQ(1u, eth0.manual.size());
    EXPECT_EQ(Ip(192, 168, 1, 108), eth0.manual[0].address);
    EXPECT_EQ(24u, eth0.manual[0].prefixLength);
    ASSERT_TRUE(eth0.fromDhcp);
    EXPECT_EQ(Ip(192, 168, 1, 201), eth0.fromDhcp->address);
    EXPECT_EQ("wlan0", interfaces.value()[1].token);
    EXPECT_FALSE(interfaces.value()[1].enabled);
    EXPECT_TRUE(interfaces.value()[1].dhcp);

    const auto gateway = onvif::ParseNetworkDefaultGateway(answers::NetworkDefaultGateway());
    ASSERT_TRUE(gateway);
    EXPECT_EQ(std::vector<std::uint32_t>{Ip(192, 168, 1, 1)}, gateway.value());

    const auto dns = onvif::ParseDns(answers::Dns());
    ASSERT_TRUE(dns);
    EXPECT_FALSE(dns.value().fromDhcp);
    EXPECT_EQ(std::vector<std::uint32_t>{Ip(8, 8, 8, 8)}, dns.value().manual);
    EXPECT_EQ(std::vector<std::uint32_t>{Ip(192, 168, 1, 2)}, dns.value().viaDhcp);

    const auto protocols = onvif::ParseNetworkProtocols(answers::NetworkProtocols(8080));
    ASSERT_TRUE(protocols);
    ASSERT_EQ(3u, protocols.value().size());
    EXPECT_EQ("HTTP", protocols.value()[0].name);
    EXPECT_EQ(std::vector<std::uint16_t>{8080}, protocols.value()[0].ports);
    EXPECT_FALSE(protocols.value()[1].enabled);

    const auto reboot = onvif::ParseSetNetworkInterfaces(answers::SetNetworkInterfaces(true));
    ASSERT_TRUE(reboot);
    EXPECT_TRUE(reboot.value());
    EXPECT_TRUE(onvif::ParseEmptyAnswer(answers::SystemReboot(), "SystemRebootResponse"));
    EXPECT_TRUE(onvif::ParseEmptyAnswer(answers::Empty("SetDNSResponse"), "SetDNSResponse"));
}

TEST(OnvifDevice, SystemDateAndTimeAnswer) {
    using namespace std::chrono;
    const auto time = onvif::ParseSystemDateAndTime(answers::SystemDateAndTime(2026, 12, 16, 16, 0, 7));
    ASSERT_TRUE(time) << time.error().text;
    EXPECT_EQ(sys_days(year(2026) / 12 / 16) + hours(16) + seconds(7), time.value());
    // A clock reset to its epoch is a date; February 30th and a year the clock type cannot hold
    // (past 2262 in nanoseconds) are bad answers, not an overflow.
    EXPECT_TRUE(onvif::ParseSystemDateAndTime(answers::SystemDateAndTime(1970, 1, 1, 0, 0, 0)));
    for (const auto& [y, m, d] :
         {std::tuple{2026, 2, 30}, std::tuple{3779, 1, 1}, std::tuple{9999, 12, 31}, std::tuple{0, 1, 1}}) {
        const auto impossible = onvif::ParseSystemDateAndTime(answers::SystemDateAndTime(y, m, d, 0, 0, 0));
        ASSERT_FALSE(impossible) << y;
        EXPECT_EQ(onvif::OnvifErrorKind::BadAnswer, impossible.error().kind);
    }
}

TEST(OnvifDevice, FaultsAndWrongAnswers) {
    const auto notAuthorized = onvif::ParseSoapFault(answers::NotAuthorized());
    ASSERT_TRUE(notAuthorized);
    EXPECT_TRUE(notAuthorized->notAuthorized);
    EXPECT_EQ("SOAP-ENV:Sender", notAuthorized->code);
    EXPECT_EQ("ter:NotAuthorized", notAuthorized->subcode);
    EXPECT_EQ("Sender not Authorized", notAuthorized->reason);

    // The subcode's prefix is resolved where it is written: "x" bound to the error namespace.
    const std::string rebound = answers::Envelope(
        R"(<e:Fault xmlns:e="http://www.w3.org/2003/05/soap-envelope"><e:Code><e:Value>e:Sender</e:Value><e:Subcode>)"
        R"(<e:Value xmlns:x="http://www.onvif.org/ver10/error">x:NotAuthorized</e:Value></e:Subcode></e:Code></e:Fault>)");
    EXPECT_TRUE(onvif::ParseSoapFault(rebound)->notAuthorized);
    // The same local name in another namespace is another fault.
    EXPECT_FALSE(
        onvif::ParseSoapFault(answers::Fault("SOAP-ENV:Sender", "tds:NotAuthorized", "x"))->notAuthorized);
    EXPECT_TRUE(onvif::ParseSoapFault(answers::Fault("SOAP-ENV:Sender", "wsse:FailedAuthentication", "x"))
                    ->notAuthorized);
    EXPECT_FALSE(onvif::ParseSoapFault(answers::DeviceInformation()));

    const auto fault =
        onvif::ParseDeviceInformation(answers::Fault("SOAP-ENV:Receiver", "ter:Action", "Not supported"));
    ASSERT_FALSE(fault);
    EXPECT_EQ(onvif::OnvifErrorKind::Fault, fault.error().kind);
    EXPECT_EQ("Not supported", fault.error().text);

    const std::vector<std::pair<const char*, std::string>> bad = {
        {"another response", answers::NetworkProtocols()},
        {"an HTML page", "<html><body><h1>401 Unauthorized</h1></body></html>"},
        {"a document type", "<!DOCTYPE html>" + answers::DeviceInformation()},
        {"nothing", ""},
    };
    for (const auto& [what, text] : bad) {
        const auto result = onvif::ParseDeviceInformation(text);
        ASSERT_FALSE(result) << what;
        EXPECT_EQ(onvif::OnvifErrorKind::BadAnswer, result.error().kind) << what;
    }
    EXPECT_FALSE(onvif::ParseSetNetworkInterfaces(answers::Empty("SetNetworkInterfacesResponse")));
}

TEST(OnvifDevice, MaintenanceAnswers) {
    const std::string head =
        R"(<?xml version="1.0"?><e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
        R"(xmlns:d="http://www.onvif.org/ver10/device/wsdl" xmlns:t="http://www.onvif.org/ver10/schema"><e:Body>)";
    const std::string tail = "</e:Body></e:Envelope>";

    const auto ntp = onvif::ParseNtp(
        head +
        "<d:GetNTPResponse><d:NTPInformation><t:FromDHCP>false</t:FromDHCP><t:NTPManual><t:Type>IPv4</t:Type>"
        "<t:IPv4Address>10.0.0.1</t:IPv4Address></t:NTPManual><t:NTPManual><t:Type>DNS</t:Type><t:DNSname>"
        "pool.example</t:DNSname></t:NTPManual></d:NTPInformation></d:GetNTPResponse>" +
        tail);
    ASSERT_TRUE(ntp) << ntp.error().text;
    EXPECT_EQ(ntp.value(), (std::vector<std::string>{"10.0.0.1", "pool.example"}));
    EXPECT_FALSE(onvif::ParseNtp(head + "<d:GetNTPResponse/>" + tail));

    const auto users = onvif::ParseUsers(
        head +
        "<d:GetUsersResponse><d:User><t:Username>admin</t:Username><t:UserLevel>Administrator</t:UserLevel>"
        "</d:User><d:User><t:Username>view</t:Username><t:UserLevel>User</t:UserLevel></d:User>"
        "</d:GetUsersResponse>" +
        tail);
    ASSERT_TRUE(users) << users.error().text;
    ASSERT_EQ(users.value().size(), 2u);
    EXPECT_EQ(users.value()[1].name, "view");
    EXPECT_EQ(users.value()[1].level, "User");

    const auto setting = onvif::ParseDateTimeSetting(answers::SystemDateAndTime(2026, 1, 2, 3, 4, 5));
    ASSERT_TRUE(setting) << setting.error().text;
    EXPECT_TRUE(setting.value().ntp) << "the fixture says NTP";
    EXPECT_TRUE(onvif::ParseEmptyAnswer(head + "<d:SetUserResponse/>" + tail, "SetUserResponse"));
}

TEST(OnvifDevice, NtpServerKinds) {
    using protocols::NtpServerKind;
    const std::vector<std::pair<std::string, NtpServerKind>> cases = {
        {"192.168.1.5", NtpServerKind::Ipv4},
        {"pool.ntp.example", NtpServerKind::DnsName},
        {"ntp-1", NtpServerKind::DnsName},
        {"", NtpServerKind::Invalid},
        {"1.2.3", NtpServerKind::Invalid},
        {"300.1.1.1", NtpServerKind::Invalid},
        {"-ntp.example", NtpServerKind::Invalid},
        {"ntp..example", NtpServerKind::Invalid},
        {"ntp.example.", NtpServerKind::Invalid},
        {"ntp example", NtpServerKind::Invalid},
        {"ntp;reboot", NtpServerKind::Invalid},
        {"<x>", NtpServerKind::Invalid},
        {std::string(64, 'a'), NtpServerKind::Invalid},
    };
    for (const auto& [server, kind] : cases) EXPECT_EQ(protocols::KindOfNtpServer(server), kind) << server;
}

}  // namespace
}  // namespace korvane::transport

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/Credentials.h"
#include "platform/RandomBytes.h"
#include "protocols/onvif/OnvifDevice.h"
#include "protocols/onvif/OnvifResult.h"
#include "transport/HttpDigest.h"
#include "transport/HttpTransport.h"

namespace korvane::onvif {

// The settings of the camera's interface that carries the device-service address, as one row shows them.
struct NetworkSettings {
    std::string interfaceToken;  // empty in SetNetworkSettings: the interface the address was found on
    std::string hwAddress;
    bool dhcp = false;
    std::uint32_t address = 0;  // host order; manual, or from DHCP when dhcp
    unsigned prefixLength = 0;
    std::uint32_t gateway = 0;  // 0: none
    bool dnsFromDhcp = false;
    std::uint32_t dns = 0;  // first IPv4 DNS server; 0: none
    std::uint16_t httpPort = 80;
};

struct SetOutcome {
    bool rebootNeeded = false;
};

struct OnvifClientOptions {
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };
    platform::RandomSource random = platform::SystemRandom;
};

// The device service of one camera. Synchronous: each call may take several requests of up to the
// transport's limits, so callers run it off the window thread. One thread at a time per instance.
//
// Login as the camera asks: a request goes out without credentials first; an HTTP 401 with a Digest
// challenge is answered with HTTP Digest (SHA-256 when offered, else MD5); a SOAP "not authorized"
// fault with a WS-Security UsernameToken whose Created follows the camera's clock. The way that
// worked is kept for later requests. Never both in one request, never HTTP Basic.
class OnvifClient {
public:
    OnvifClient(std::string deviceUrl, device::Credentials credentials,
                std::shared_ptr<transport::HttpTransport> transport, OnvifClientOptions options = {});

    // The camera's clock minus ours (GetSystemDateAndTime, no login).
    Result<std::chrono::seconds> GetClockOffset();
    Result<DeviceInformation> GetDeviceInformation();
    // Interfaces, default gateway, DNS and network protocols gathered for the interface whose
    // address the device URL names (else the first enabled one).
    Result<NetworkSettings> GetNetworkSettings();
    // SetNetworkProtocols (HTTP port), SetDNS, SetNetworkDefaultGateway, then SetNetworkInterfaces;
    // stops at the first error. After a new HTTP port the requests follow it (back to the old
    // port when the new one cannot be reached).
    Result<SetOutcome> SetNetworkSettings(const NetworkSettings& settings);
    // After SetNetworkSettings failed: whether the camera may have taken part of the change (a Set
    // request taken before the failure, or the failing one without a refusal in answer). False when
    // it failed before its first Set request or the camera refused that one.
    bool PartlyTaken() const;
    Result<void> Reboot();
    // GetSystemDateAndTime (no login): the clock's setting, and the camera's clock minus ours.
    struct Clock {
        DateTimeSetting setting;
        std::chrono::seconds offset{0};
    };
    Result<Clock> ReadClock();
    // SetSystemDateAndTime by hand, to our clock's UTC now.
    Result<void> SetClockToOurs();
    // SetNTP with `server` (KindOfNtpServer not Invalid), then SetSystemDateAndTime NTP.
    Result<void> UseNtpServer(std::string_view server);
    Result<std::vector<std::string>> GetNtpServers();
    // GetUsers for the level of `user`, then SetUser with the new password and that level.
    Result<void> SetPassword(std::string_view user, const util::SecretText& newPassword);

private:
    enum class Auth { None, Digest, WsSecurity };
    Result<std::string> Call(const DeviceRequest& request);
    Result<transport::HttpResponse> Send(const DeviceRequest& request, Auth auth);
    std::chrono::system_clock::time_point CameraNow() const;
    Result<NetworkInterfaceInfo> ChooseInterface();

    std::string m_url;
    std::string m_path;
    std::uint32_t m_host = 0;
    device::Credentials m_credentials;
    std::shared_ptr<transport::HttpTransport> m_transport;
    OnvifClientOptions m_options;
    Auth m_auth = Auth::None;
    std::optional<transport::DigestChallenge> m_challenge;
    unsigned m_nonceCount = 0;
    std::optional<std::chrono::seconds> m_clockOffset;
    bool m_partlyTaken = false;
};

}  // namespace korvane::onvif

#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camsim/SimCamera.h"

namespace korvane::camsim {

inline constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr std::string_view kDiscovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr std::string_view kNetworkWsdl = "http://www.onvif.org/ver10/network/wsdl";
inline constexpr std::string_view kDeviceWsdl = "http://www.onvif.org/ver10/device/wsdl";

struct Probe {
    std::string messageId;
    // False when the probe names a type that an ONVIF camera is not (a printer, say).
    bool wantsCameras = true;
};

// A WS-Discovery Probe in a SOAP envelope, read by namespace and local name whatever the prefixes;
// nullopt for anything else (a ProbeMatch, a Hello, broken XML, no MessageID).
std::optional<Probe> ParseProbe(std::string_view datagram);

// The service address that the camera names in XAddrs: http://IP:PORT/onvif/device_service.
std::string DeviceServiceAddress(const SimCamera& camera);

// The ProbeMatches answer of `camera` to the probe `relatesTo`; messageNumber counts its answers.
std::string BuildProbeMatch(const SimCamera& camera, const std::string& relatesTo,
                            std::uint32_t messageNumber, const std::string& messageId);

// What a hostile camera sends instead (one datagram, or several for a flood).
std::vector<std::string> BuildHostileAnswers(const SimCamera& camera, const std::string& relatesTo,
                                             std::mt19937& random);

std::string RandomUuid(std::mt19937& random);
// RFC 3986 percent-encoding of everything but the unreserved characters.
std::string PercentEncode(std::string_view text);

}  // namespace korvane::camsim

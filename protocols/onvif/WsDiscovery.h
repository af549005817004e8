#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RandomBytes.h"

namespace korvane::onvif {

// WS-Discovery (2005/04) as ONVIF cameras speak it: a multicast Probe, unicast ProbeMatches.
// Every function here: any thread.

inline constexpr std::uint16_t kOnvifDiscoveryPort = 3702;
// The flag of an ONVIF entry (DeviceEntry::protocol), and the protocol's name.
inline constexpr std::int32_t kProtocolOnvif = 2;
inline constexpr std::string_view kOnvifName = "ONVIF";
// The ONVIF search's place in the fixed search-port span: slot k binds base + 10 + k.
inline constexpr int kOnvifPortOffset = 10;
inline constexpr const char* kOnvifDiscoveryGroup = "239.255.255.250";
inline constexpr std::uint32_t kOnvifDiscoveryGroupAddress = 0xEFFFFFFAu;  // host order

inline constexpr std::size_t kMaxProbeMatchDatagram = 65535;
inline constexpr std::size_t kMaxProbeMatches = 16;
inline constexpr std::size_t kMaxXAddrs = 8;
inline constexpr std::size_t kMaxScopes = 32;
inline constexpr std::size_t kMaxTypes = 8;
// A longer address ends its match; a longer scope, type or XAddr is left out.
inline constexpr std::size_t kMaxProbeFieldLength = 1024;

enum class ProbeType { NetworkVideoTransmitter, Device };

struct Probe {
    std::string messageId;  // "uuid:" and a random version-4 UUID
    std::string text;       // the datagram, one line
};

// "uuid:xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" from 16 bytes of `random`.
std::string NewMessageId(const platform::RandomSource& random = platform::SystemRandom);
Probe BuildProbe(ProbeType type, const platform::RandomSource& random = platform::SystemRandom);
std::string BuildProbeText(ProbeType type, std::string_view messageId);

struct ProbeMatch {
    std::string address;             // EndpointReference/Address, e.g. "urn:uuid:…": the camera's identity
    std::vector<std::string> types;  // QNames as written, e.g. "dn:NetworkVideoTransmitter"
    std::vector<std::string> scopes;
    std::vector<std::string> xaddrs;
    std::uint32_t metadataVersion = 0;
};

// The matches of a ProbeMatches datagram whose RelatesTo is one of `ourMessageIds`; empty when the
// datagram is anything else (malformed, too large or deep, a DTD or entity declaration, a foreign
// RelatesTo). A match without an EndpointReference address is left out.
std::vector<ProbeMatch> ParseProbeMatches(std::string_view datagram,
                                          std::span<const std::string> ourMessageIds);

// The camera's name from its `onvif://www.onvif.org/name/…` scope, percent-decoded (raw bytes; the
// caller converts them for display), else from its `…/hardware/…` scope; empty when neither is set.
std::string CameraNameFromScopes(std::span<const std::string> scopes);
// The camera's model as its `onvif://www.onvif.org/hardware/…` scope tells it, percent-decoded
// (raw bytes); empty when it has none.
std::string CameraModelFromScopes(std::span<const std::string> scopes);

struct XAddrChoice {
    std::uint32_t host = 0;  // host order
    std::uint16_t port = 80;
    std::string path;  // "/onvif/device_service"; at least "/"
    std::string url;   // "http://host:port/path", the device service to contact
};

// Where to reach the device service of a camera whose reply came from `replySource` on the local
// interface `localAddress`/`localMask` (all host order; `ownAddresses`: every address of this
// computer). An XAddr whose numeric host lies in that subnet wins; else the reply's source with the
// first XAddr's port and path. Never loopback, link-local, 0.0.0.0, multicast, a host name, an
// address off that subnet, one of this computer's or the subnet's network or broadcast address;
// nullopt when nothing qualifies, with the reason in `whyNot` when given.
std::optional<XAddrChoice> ChooseXAddr(std::span<const std::string> xaddrs, std::uint32_t replySource,
                                       std::uint32_t localAddress, std::uint32_t localMask,
                                       std::span<const std::uint32_t> ownAddresses,
                                       std::string* whyNot = nullptr);

}  // namespace korvane::onvif

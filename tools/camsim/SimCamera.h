#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceRecord.h"

namespace korvane::camsim {

enum class CameraProtocol { Dh, Moi, Onvif };
enum class ReplyMode { Unicast, Broadcast };

// Rfc2069: HTTP Digest without qop (MD5), as old cameras offer it.
enum class OnvifAuth { Digest, Wsse, Both, Basic, None, Rfc2069 };
// What a camera sends to a probe instead of its ProbeMatch, for robustness runs (see --help).
enum class OnvifHostile { Off, Huge, Deep, Entity, Malformed, Flood };

// What only an ONVIF camera has; its address, mask, gateway, DNS, HTTP port, DHCP flag and name live
// in the record like every camera's.
struct OnvifSettings {
    std::string endpoint;  // urn:uuid:...
    std::string hardware;
    std::string manufacturer = "Korvane Sim";
    std::string model;
    std::string firmware = "1.0.0";
    std::string serial;
    std::string hardwareId;
    OnvifAuth auth = OnvifAuth::Both;
    int clockOffsetSeconds = 0;
    bool rebootNeeded = false;
    // When not empty, sent as XAddrs instead of the camera's own service address.
    std::vector<std::string> xaddrs;
    bool silent = false;
    int delayMs = 0;
    // Answers of one operation that leave late (on top of delayMs), from its `from`-th request on;
    // the request is taken when it arrives, as a busy camera takes it before it answers.
    struct LateAnswer {
        int delayMs = 0;
        int from = 1;
    };
    std::map<std::string, LateAnswer> lateAnswers;
    // When not 0, the n-th Set request that got past the login is refused with a SOAP fault and
    // changes nothing; the ones before and after it are taken.
    int faultOnSet = 0;
    // The requests received so far, per operation, and the Set requests past the login.
    std::map<std::string, int> received;
    int setsReceived = 0;
    bool html401 = false;
    OnvifHostile hostile = OnvifHostile::Off;
    int floodCount = 200;
    int rtspPort = 554;
    bool httpEnabled = true;
    int metadataVersion = 1;
    // Network settings taken with RebootNeeded true: they take effect at SystemReboot.
    std::optional<device::DeviceRecord> pending;
    // SetSystemDateAndTime with DateTimeType NTP, and SetNTP's server.
    bool ntp = false;
    std::string ntpServer;
    // After SystemReboot the camera answers nothing (no HTTP answer, no ProbeMatch) for this long.
    int rebootMs = 0;
    std::chrono::steady_clock::time_point restartsUntil{};
    std::string userLevel = "Administrator";
};

// One simulated camera. Its settings live in a DeviceRecord whatever its protocol; an MO_I camera
// sends only the parts of it that its reply format carries.
struct SimCamera {
    CameraProtocol protocol = CameraProtocol::Dh;
    ReplyMode reply = ReplyMode::Unicast;
    device::DeviceRecord record = device::EmptyRecord();
    // When set, a set request must carry these credentials or the camera ignores it.
    std::optional<std::string> user;
    std::optional<std::string> password;
    // After taking a set request the camera answers searches with its settings from before for
    // this long, as real cameras do while they reconfigure.
    int settleMs = 0;
    // Takes set requests only when they come by broadcast, as some firmware does.
    bool ignoresUnicast = false;
    std::optional<device::DeviceRecord> settling;
    std::chrono::steady_clock::time_point settledAt{};
    OnvifSettings onvif;
};

// The record a search reply of `camera` carries at `now`: its settings from before a set request
// while it settles, else its own.
const device::DeviceRecord& AnsweredRecord(const SimCamera& camera,
                                           std::chrono::steady_clock::time_point now);
// Keeps the settings from before a set request (`before`) for the camera's settleMs.
void StartSettling(SimCamera& camera, const device::DeviceRecord& before,
                   std::chrono::steady_clock::time_point now);

struct CameraDefaults {
    ReplyMode reply = ReplyMode::Unicast;
    // Host-order network and prefix length of the generated addresses.
    std::uint32_t network = 0xC0A80100;  // 192.168.1.0
    int prefixLength = 24;
};

// Cameras generated with addresses counted up from the subnet's first host: DH, then MO_I, then
// ONVIF. Fails (nullopt, with the reason) when the subnet is too small.
std::optional<std::vector<SimCamera>> GenerateCameras(int dhCount, int moiCount,
                                                      const CameraDefaults& defaults, std::string* error,
                                                      int onvifCount = 0);
// Cameras from a JSON array (see --help for the keys); missing keys get generated values.
std::optional<std::vector<SimCamera>> CamerasFromJson(const std::string& text, const CameraDefaults& defaults,
                                                      std::string* error);

enum class RequestKind { None, DhSearch, DhSet, MoiSearch, MoiSet };
RequestKind ClassifyRequest(const std::uint8_t* data, std::size_t length);

// The camera's answer to a search request of its protocol.
std::vector<std::uint8_t> BuildDhSearchReply(const SimCamera& camera);
std::vector<std::uint8_t> BuildMoiSearchReply(const SimCamera& camera);
// What a DH camera answers to a set request that it took.
std::vector<std::uint8_t> BuildDhSetAcknowledgement(const SimCamera& camera);

// Applies a set request to the camera it is meant for; false when it is not for this camera.
bool ApplyDhSet(SimCamera& camera, const std::uint8_t* data, std::size_t length);
bool ApplyMoiSet(SimCamera& camera, const std::uint8_t* data, std::size_t length);

// Datagrams that no reply validator may accept, in a fixed cycle; index picks one.
std::vector<std::uint8_t> MalformedDatagram(CameraProtocol protocol, int index);

}  // namespace korvane::camsim

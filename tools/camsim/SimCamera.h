#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceRecord.h"

namespace korvane::camsim {

enum class CameraProtocol { Dh, Moi };
enum class ReplyMode { Unicast, Broadcast };

// One simulated camera. Its settings live in a DeviceRecord whatever its protocol; an MO_I camera
// sends only the parts of it that its reply format carries.
struct SimCamera {
    CameraProtocol protocol = CameraProtocol::Dh;
    ReplyMode reply = ReplyMode::Unicast;
    device::DeviceRecord record = device::EmptyRecord();
    // When set, a set request must carry these credentials or the camera ignores it.
    std::optional<std::string> user;
    std::optional<std::string> password;
};

struct CameraDefaults {
    ReplyMode reply = ReplyMode::Unicast;
    // Host-order network and prefix length of the generated addresses.
    std::uint32_t network = 0xC0A80100;  // 192.168.1.0
    int prefixLength = 24;
};

// Cameras generated with addresses counted up from the subnet's first host, DH first or
// alternating as asked. Fails (nullopt, with the reason) when the subnet is too small.
std::optional<std::vector<SimCamera>> GenerateCameras(int dhCount, int moiCount,
                                                      const CameraDefaults& defaults, std::string* error);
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

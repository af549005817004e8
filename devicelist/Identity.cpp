#include "devicelist/Identity.h"

namespace korvane::devicelist {

using device::ReadText;

std::string IdentityKey(std::int32_t protocol, std::string_view p2pId, std::string_view ip) {
    std::string key = std::to_string(protocol);
    // The differing tags keep an ID that happens to read like an address from matching a camera
    // known only by that address.
    key += p2pId.empty() ? "/ip/" : "/id/";
    key += p2pId.empty() ? ip : p2pId;
    return key;
}

std::string IdentityKey(const device::DeviceEntry& entry) {
    return IdentityKey(entry.protocol, ReadText(entry.record.p2pId), ReadText(entry.record.ip));
}

bool SameIdentity(const device::DeviceEntry& a, const device::DeviceEntry& b) {
    return IdentityKey(a) == IdentityKey(b);
}

bool SameCameraAfterChange(const device::DeviceEntry& before, const device::DeviceRecord& sent,
                           const device::DeviceEntry& now) {
    const std::string_view id = ReadText(before.record.p2pId);
    return IdentityKey(before.protocol, id, ReadText(sent.ip)) == IdentityKey(now);
}

std::string_view CameraName(const device::DeviceRecord& record) {
    const std::string_view id = ReadText(record.p2pId);
    return id.empty() ? ReadText(record.ip) : id;
}

}  // namespace korvane::devicelist

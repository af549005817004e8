#include "device/Identity.h"

namespace korvane::device {

using device::ReadText;

std::string IdentityKey(std::int32_t protocol, std::string_view p2pId, std::string_view ip) {
    std::string key = std::to_string(protocol);
    key += p2pId.empty() ? "/ip/" : "/id/";
    key += p2pId.empty() ? ip : p2pId;
    return key;
}

std::string_view EntryId(const device::DeviceEntry& entry) {
    return entry.identity.empty() ? ReadText(entry.record.p2pId) : std::string_view(entry.identity);
}

std::string IdentityKey(const device::DeviceEntry& entry) {
    return IdentityKey(entry.protocol, EntryId(entry), ReadText(entry.record.ip));
}

bool SameIdentity(const device::DeviceEntry& a, const device::DeviceEntry& b) {
    return IdentityKey(a) == IdentityKey(b);
}

bool SameCameraAfterChange(const device::DeviceEntry& before, const device::DeviceRecord& sent,
                           const device::DeviceEntry& now) {
    return IdentityKey(before.protocol, EntryId(before), ReadText(sent.ip)) == IdentityKey(now);
}

std::string_view CameraName(const device::DeviceEntry& entry) {
    const std::string_view id = EntryId(entry);
    return id.empty() ? ReadText(entry.record.ip) : id;
}

std::string_view CameraName(const device::DeviceRecord& record) {
    const std::string_view id = ReadText(record.p2pId);
    return id.empty() ? ReadText(record.ip) : id;
}

}  // namespace korvane::device

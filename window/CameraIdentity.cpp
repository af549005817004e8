#include "window/CameraIdentity.h"

#include "device/Identity.h"

namespace korvane::window {

CameraIdentity IdentityOf(const core::DeviceRow& shown, std::uint64_t generation, int row) {
    CameraIdentity identity;
    identity.protocol = shown.entry.protocol;
    identity.p2pId = std::string(device::ReadText(shown.entry.record.p2pId));
    identity.ip = std::string(device::ReadText(shown.entry.record.ip));
    identity.key = device::IdentityKey(shown.entry);
    identity.generation = generation;
    identity.row = row;
    return identity;
}

}  // namespace korvane::window

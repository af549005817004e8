#pragma once

#include <optional>

#include "core/DeviceList.h"
#include "device/DeviceRecord.h"
#include "platform/NeighbourProbe.h"

namespace korvane::core {

// The host that answers, on the camera's segment, for the address `record` would give the camera
// of `entry`. Nullopt when nobody does, when the address is the camera's present one or DHCP is
// on, and when the segment cannot be asked. Takes the probe's wait (about 3 s for a free address).
std::optional<platform::AddressHolder> HolderOfNewAddress(const DeviceList& list,
                                                          const device::DeviceEntry& entry,
                                                          const device::DeviceRecord& record);

}  // namespace korvane::core

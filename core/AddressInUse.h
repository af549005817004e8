#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

// One question of ProbeAtOnce: who holds `address` (host order) on the segment `camera` answered on.
struct AddressQuestion {
    const device::DeviceEntry* camera = nullptr;
    std::uint32_t address = 0;
};
// Each question's answer as DeviceList::HolderOf gives it, in order. Each free address costs the
// probe's whole wait, so up to `atOnce` questions are asked together.
std::vector<std::optional<std::optional<platform::AddressHolder>>> ProbeAtOnce(
    const DeviceList& list, const std::vector<AddressQuestion>& questions, std::size_t atOnce);

}  // namespace korvane::core

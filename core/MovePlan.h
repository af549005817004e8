#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/HostNumber.h"
#include "device/Credentials.h"
#include "device/DeviceRecord.h"
#include "platform/NeighbourProbe.h"
#include "transport/SearchChannel.h"

namespace korvane::core {

// What IP match would send to the camera of `entry`: its record with the first free host number of
// the subnet of `local` (the interface it answered on; the fallback interface when unknown), that
// subnet's mask and gateway, the user name (the password is written in for the send) and DHCP off. Numbers in
// `used` are passed over, and with a probe and a known interface so are those a host on the segment holds
// (`passedOver` receives those hosts). Nullopt when no number is free. Takes the probe's wait; any thread.
std::optional<device::DeviceRecord> PlanMoveOn(const device::DeviceEntry& entry,
                                               const device::Credentials& credentials, UsedHostNumbers used,
                                               const std::optional<transport::InterfaceAddress>& local,
                                               const platform::NeighbourProbe* probe,
                                               std::vector<platform::AddressHolder>* passedOver);

}  // namespace korvane::core

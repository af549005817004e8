#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "core/Plan.h"
#include "device/DeviceRecord.h"
#include "platform/NeighbourProbe.h"

// Addresses for several cameras at once, from a start address upwards: the window's batch, which
// then goes through the plan's check, apply and verify as korvane-cli apply does.
namespace korvane::core {

// The host addresses of start's subnet (host order) from `start` to the last one (the broadcast
// address is none for masks up to /30), less `passOver` (the gateway) when it lies among them.
std::size_t RoomFrom(std::uint32_t start, std::uint32_t mask, std::optional<std::uint32_t> passOver);

struct HandedOutAddresses {
    // One per camera, in the cameras' order; fewer when the subnet ran out.
    std::vector<std::uint32_t> addresses;
    // Hosts that answered for an address passed over.
    std::vector<platform::AddressHolder> passedOver;
};
// From `start` upwards within its subnet, an address for each of `cameras` in order, passing over
// `passOver` (gateway, DNS server), those a listed camera holds (unless it is the camera the
// address would go to) and those a host answers for on the first camera's segment (the neighbour
// probe, kProbesAtOnce at a time; a probe that cannot run finds nothing). Takes the probe's wait
// once for each round of questions; any thread.
HandedOutAddresses HandOutAddresses(const DeviceList& list, const std::vector<device::DeviceEntry>& cameras,
                                    std::uint32_t start, std::uint32_t mask,
                                    const std::vector<std::uint32_t>& passOver);

// The plan's lines of a batch: each camera by protocol and ID with its address and the same mask,
// gateway and DNS server (dotted quads), DHCP off; port and the rest stay the camera's.
std::vector<PlanLine> BatchPlanLines(const std::vector<device::DeviceEntry>& cameras,
                                     const std::vector<std::uint32_t>& addresses, const std::string& mask,
                                     const std::string& gateway, const std::string& dns);

}  // namespace korvane::core

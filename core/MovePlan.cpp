#include "core/MovePlan.h"

#include "platform/DefaultGateways.h"

namespace korvane::core {

namespace {

// The first free host number in IP match's order; with a probe, numbers a host holds are passed over.
std::optional<int> ChooseFree(const UsedHostNumbers& used, std::uint32_t localAddress,
                              std::uint32_t localMask, const platform::NeighbourProbe* probe,
                              std::vector<platform::AddressHolder>* passedOver) {
    const std::vector<int> candidates = CandidateHostNumbers(used, localAddress, localMask);
    if (candidates.empty()) return std::nullopt;
    if (!probe) return candidates.front();
    std::vector<std::uint32_t> addresses;
    for (int j : candidates)
        addresses.push_back((localAddress & 0xFFFFFF00u) | static_cast<std::uint32_t>(j));
    const std::optional<platform::ProbeOutcome> outcome = probe->FirstFree(localAddress, addresses);
    if (!outcome) return candidates.front();
    if (passedOver) *passedOver = outcome->held;
    if (!outcome->firstFree) return std::nullopt;
    return candidates[*outcome->firstFree];
}

}  // namespace

std::optional<device::DeviceRecord> PlanMoveOn(const device::DeviceEntry& entry,
                                               const device::Credentials& credentials, UsedHostNumbers used,
                                               const std::optional<transport::InterfaceAddress>& local,
                                               const platform::NeighbourProbe* probe,
                                               std::vector<platform::AddressHolder>* passedOver) {
    const std::uint32_t localAddress = local ? local->address : kFallbackLocalAddress;
    const std::uint32_t localMask = local ? local->mask : kFallbackLocalMask;
    used.Add(static_cast<int>(localAddress & 0xFFu));
    const std::optional<int> host =
        ChooseFree(used, localAddress, localMask, local.has_value() ? probe : nullptr, passedOver);
    if (!host) return std::nullopt;

    // The fallback interface is no interface of this computer: its routes say nothing of it.
    const MatchedAddresses addresses = MatchAddresses(
        localAddress, localMask, *host, local ? platform::DefaultGateways() : std::vector<std::uint32_t>{});
    device::DeviceRecord record = entry.record;
    device::WriteText(record.ip, addresses.ip);
    device::WriteText(record.mask, addresses.mask);
    device::WriteText(record.gateway, addresses.gateway);
    device::WriteText(record.user, credentials.user);
    device::WipePassword(record);
    record.dhcp = 0;
    return record;
}

}  // namespace korvane::core

#include "platform/NeighbourProbe.h"

namespace korvane::platform {

std::optional<ProbeOutcome> FixedNeighbourProbe::FirstFree(
    std::uint32_t, const std::vector<std::uint32_t>& candidates) const {
    if (!m_runs) return std::nullopt;
    ProbeOutcome outcome;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto held = m_held.find(candidates[i]);
        if (held == m_held.end()) {
            outcome.firstFree = i;
            break;
        }
        outcome.held.push_back({candidates[i], held->second});
    }
    return outcome;
}

std::map<std::uint32_t, std::string> NeighbourProbe::KnownLinkAddresses(
    std::uint32_t, const std::vector<std::uint32_t>&) const {
    return {};
}

std::map<std::uint32_t, std::string> FixedNeighbourProbe::KnownLinkAddresses(
    std::uint32_t, const std::vector<std::uint32_t>& addresses) const {
    std::map<std::uint32_t, std::string> known;
    if (!m_runs) return known;
    for (const std::uint32_t address : addresses) {
        if (const auto held = m_held.find(address); held != m_held.end())
            known.emplace(address, held->second);
    }
    return known;
}

std::optional<std::optional<AddressHolder>> ProbeOne(const NeighbourProbe& probe, std::uint32_t localAddress,
                                                     std::uint32_t address) {
    const std::optional<ProbeOutcome> outcome = probe.FirstFree(localAddress, {address});
    if (!outcome) return std::nullopt;
    if (outcome->firstFree || outcome->held.empty()) return std::optional<AddressHolder>{};
    return std::optional<AddressHolder>{outcome->held.front()};
}

}  // namespace korvane::platform

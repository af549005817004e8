#include "core/HostNumber.h"

#include "platform/LocalAddressTable.h"

namespace korvane::core {

void UsedHostNumbers::Add(int hostNumber) {
    if (hostNumber >= 0 && hostNumber <= 255) m_used.set(static_cast<std::size_t>(hostNumber));
}

bool UsedHostNumbers::Contains(int hostNumber) const {
    return hostNumber >= 0 && hostNumber <= 255 && m_used.test(static_cast<std::size_t>(hostNumber));
}

std::optional<int> ChooseHostNumber(const UsedHostNumbers& used, std::uint32_t localAddress,
                                    std::uint32_t localMask) {
    const std::vector<int> candidates = CandidateHostNumbers(used, localAddress, localMask);
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

std::vector<int> CandidateHostNumbers(const UsedHostNumbers& used, std::uint32_t localAddress,
                                      std::uint32_t localMask) {
    const std::uint32_t network = localAddress & localMask;
    const std::uint32_t broadcast = network | ~localMask;
    std::vector<int> candidates;
    for (int j = kFirstHostNumber; j <= kLastHostNumber; ++j) {
        if (used.Contains(j)) continue;
        const std::uint32_t candidate = (localAddress & 0xFFFFFF00u) | static_cast<std::uint32_t>(j);
        if ((candidate & localMask) != network || candidate == network || candidate == broadcast) continue;
        candidates.push_back(j);
    }
    return candidates;
}

MatchedAddresses MatchAddresses(std::uint32_t localAddress, std::uint32_t localMask, int hostNumber,
                                const std::vector<std::uint32_t>& defaultGateways) {
    const std::uint32_t prefix = localAddress & 0xFFFFFF00u;
    const std::uint32_t network = localAddress & localMask;
    const std::uint32_t broadcast = network | ~localMask;
    std::uint32_t gateway = prefix | 1u;
    for (const std::uint32_t candidate : defaultGateways) {
        if ((candidate & localMask) == network && candidate != network && candidate != broadcast) {
            gateway = candidate;
            break;
        }
    }
    return {platform::FormatDottedQuad(prefix | (static_cast<std::uint32_t>(hostNumber) & 0xFFu)),
            platform::FormatDottedQuad(localMask), platform::FormatDottedQuad(gateway)};
}

}  // namespace korvane::core

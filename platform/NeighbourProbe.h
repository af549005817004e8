#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalAddressTable.h"

namespace korvane::platform {

// A host that answered for an address: the address (host order) and its link-layer address
// ("aa:bb:cc:dd:ee:ff"; "this computer" for one of the computer's own addresses).
struct AddressHolder {
    std::uint32_t address = 0;
    std::string linkAddress;
};

struct ProbeOutcome {
    // Index into the candidates of the first one nobody answered for; none when all are held.
    std::optional<std::size_t> firstFree;
    // The candidates before it that a host holds, in order.
    std::vector<AddressHolder> held;
};

// Asks a network segment whether a host answers for an address, before that address is handed
// to a camera. Behind an interface so that IP match and tests can feed it.
class NeighbourProbe {
public:
    virtual ~NeighbourProbe() = default;
    // Probes `candidates` (host order) on the segment of the local interface that holds
    // `localAddress` and stops at the first free one in their order. Nullopt when the probe
    // cannot run (no interface holds that address, no neighbour table to read).
    virtual std::optional<ProbeOutcome> FirstFree(std::uint32_t localAddress,
                                                  const std::vector<std::uint32_t>& candidates) const = 0;
    // The link-layer addresses the table holds now for those of `addresses` that a host answered
    // for, on the segment of `localAddress`, without sending anything; empty where the platform
    // has no such table.
    virtual std::map<std::uint32_t, std::string> KnownLinkAddresses(
        std::uint32_t localAddress, const std::vector<std::uint32_t>& addresses) const;
};

// How the table is read: the candidates' entries alone (where the kernel answers for one address,
// since 4.20), or a dump of the whole table each time (older kernels; kept for measurements).
enum class NeighbourLookup { PerAddress, WholeTable };

// The kernel's neighbour table: a datagram towards each candidate makes the kernel resolve it,
// then the table (netlink, no privilege) says whether a host answered. A candidate still
// unresolved when `bound` has passed counts as free.
std::shared_ptr<const NeighbourProbe> SystemNeighbourProbe(
    std::shared_ptr<const LocalAddressSource> addresses = SystemAddressSource(),
    std::chrono::milliseconds bound = std::chrono::milliseconds(3000),
    NeighbourLookup lookup = NeighbourLookup::PerAddress);

// A probe with a fixed answer: the addresses in `held` are in use, every other one is free;
// `runs` false makes it a probe that cannot run.
class FixedNeighbourProbe : public NeighbourProbe {
public:
    explicit FixedNeighbourProbe(std::map<std::uint32_t, std::string> held, bool runs = true)
        : m_held(std::move(held)), m_runs(runs) {}
    std::optional<ProbeOutcome> FirstFree(std::uint32_t localAddress,
                                          const std::vector<std::uint32_t>& candidates) const override;
    std::map<std::uint32_t, std::string> KnownLinkAddresses(
        std::uint32_t localAddress, const std::vector<std::uint32_t>& addresses) const override;

private:
    std::map<std::uint32_t, std::string> m_held;
    bool m_runs;
};

// One address: nullopt when the probe cannot run, otherwise the holder (empty when free).
std::optional<std::optional<AddressHolder>> ProbeOne(const NeighbourProbe& probe, std::uint32_t localAddress,
                                                     std::uint32_t address);

}  // namespace korvane::platform

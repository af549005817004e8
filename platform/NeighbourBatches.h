#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalAddressTable.h"
#include "platform/NeighbourProbe.h"

// For the platforms' neighbour probes: the walk over the candidates, which is the same everywhere.
namespace korvane::platform {

// What the system's neighbour table says of one address.
struct NeighbourEntry {
    enum class Answer { Unknown, Free, Held };
    Answer answer = Answer::Unknown;
    std::string linkAddress;
};
using NeighbourEntries = std::map<std::uint32_t, NeighbourEntry>;

// Candidates asked about at once: enough for the usual case, few enough not to flood the segment
// with address resolutions.
inline constexpr std::size_t kNeighbourBatch = 32;
// The port the probe's datagrams go to (discard); only the resolution they cause matters.
inline constexpr std::uint16_t kDiscardPort = 9;

// Batch by batch: `nudge` makes the system resolve one candidate, `read` gives the table's entries
// for a batch (nullopt: it cannot be read, and the probe cannot run). A candidate that is one of
// `rows`' addresses is held by "this computer"; one still unresolved when `bound` has passed (a
// batch started late still gets a second) counts as free. Stops at the first free one.
std::optional<ProbeOutcome> ProbeInBatches(
    const std::vector<AddressRow>& rows, const std::vector<std::uint32_t>& candidates,
    std::chrono::milliseconds bound, const std::function<void(std::uint32_t)>& nudge,
    const std::function<std::optional<NeighbourEntries>(const std::vector<std::uint32_t>&)>& read);

}  // namespace korvane::platform

#include "platform/NeighbourProbe.h"

#include <algorithm>
#include <thread>

#include "platform/NeighbourBatches.h"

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

std::optional<ProbeOutcome> ProbeInBatches(
    const std::vector<AddressRow>& rows, const std::vector<std::uint32_t>& candidates,
    std::chrono::milliseconds bound, const std::function<void(std::uint32_t)>& nudge,
    const std::function<std::optional<NeighbourEntries>(const std::vector<std::uint32_t>&)>& read) {
    using Clock = std::chrono::steady_clock;
    using Answer = NeighbourEntry::Answer;
    const auto isLocal = [&rows](std::uint32_t address) {
        return std::any_of(rows.begin(), rows.end(),
                           [address](const AddressRow& row) { return row.address == address; });
    };
    ProbeOutcome outcome;
    const Clock::time_point deadline = Clock::now() + bound;
    for (std::size_t first = 0; first < candidates.size(); first += kNeighbourBatch) {
        const std::size_t end = std::min(candidates.size(), first + kNeighbourBatch);
        for (std::size_t i = first; i < end; ++i) nudge(candidates[i]);
        const Clock::time_point batchDeadline = std::max(deadline, Clock::now() + std::chrono::seconds(1));
        const std::vector<std::uint32_t> batch(candidates.begin() + static_cast<std::ptrdiff_t>(first),
                                               candidates.begin() + static_cast<std::ptrdiff_t>(end));
        for (;;) {
            const std::optional<NeighbourEntries> table = read(batch);
            if (!table) return std::nullopt;
            const bool late = Clock::now() >= batchDeadline;
            bool waiting = false;
            for (std::size_t i = first; i < end && !waiting; ++i) {
                NeighbourEntry entry;
                if (isLocal(candidates[i])) {
                    entry = {Answer::Held, "this computer"};
                } else if (const auto found = table->find(candidates[i]); found != table->end()) {
                    entry = found->second;
                }
                if (entry.answer == Answer::Held) {
                    if (outcome.held.empty() || outcome.held.back().address != candidates[i])
                        outcome.held.push_back({candidates[i], entry.linkAddress});
                    continue;
                }
                if (entry.answer == Answer::Free || late) {
                    outcome.firstFree = i;
                    return outcome;
                }
                waiting = true;
            }
            if (!waiting) break;  // every candidate of the batch is held: on to the next
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return outcome;
}

}  // namespace korvane::platform

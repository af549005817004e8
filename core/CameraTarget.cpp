#include "core/CameraTarget.h"

#include <limits>
#include <set>

#include "device/Identity.h"

namespace korvane::core {

namespace {

using device::ReadText;

bool Names(std::string_view target, const device::DeviceEntry& entry) {
    return ReadText(entry.record.ip) == target || device::EntryId(entry) == target;
}

}  // namespace

TargetResolution ResolveTarget(std::string_view target, const std::vector<DeviceRow>& rows,
                               const std::vector<DeviceRow>& identities, std::uint64_t generation) {
    TargetResolution resolution;
    resolution.generation = generation;
    // Two cameras with one P2P ID are one identity but two rows; several at one address are one
    // row but several identities.
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::vector<DeviceRow>* list : {&rows, &identities}) {
        for (const DeviceRow& row : *list) {
            if (!Names(target, row.entry)) continue;
            if (seen.emplace(device::IdentityKey(row.entry), std::string(ReadText(row.entry.record.ip)))
                    .second)
                resolution.cameras.push_back(row);
        }
    }
    if (resolution.cameras.empty()) return resolution;
    if (resolution.cameras.size() > 1) {
        resolution.result = TargetResult::Ambiguous;
        return resolution;
    }
    resolution.result = TargetResult::Found;
    resolution.camera = std::move(resolution.cameras.front());
    resolution.cameras.clear();
    return resolution;
}

TargetResolution ResolveTarget(const DeviceList& list, std::string_view target) {
    // A generation no list has yet: every row of the current one comes back.
    DeviceList::Snapshot snapshot = list.RowsSince(std::numeric_limits<std::uint64_t>::max(), 0);
    return ResolveTarget(target, snapshot.rows, list.Identities(), snapshot.generation);
}

std::optional<std::pair<int, DeviceRow>> FindShownCamera(const DeviceList& list, const ShownCamera& shown) {
    DeviceList::Snapshot snapshot = list.CamerasSince(shown.generation, 0);
    const auto matches = [&](const DeviceRow& row) {
        return row.entry.protocol == shown.protocol && device::IdentityKey(row.entry) == shown.key &&
               ReadText(row.entry.record.ip) == shown.ip;
    };
    if (snapshot.generation == shown.generation && shown.row >= 0 &&
        static_cast<std::size_t>(shown.row) < snapshot.rows.size() &&
        matches(snapshot.rows[static_cast<std::size_t>(shown.row)])) {
        return std::make_pair(shown.row, std::move(snapshot.rows[static_cast<std::size_t>(shown.row)]));
    }
    for (std::size_t i = 0; i < snapshot.rows.size(); ++i) {
        if (matches(snapshot.rows[i]))
            return std::make_pair(static_cast<int>(i), std::move(snapshot.rows[i]));
    }
    return std::nullopt;
}

}  // namespace korvane::core

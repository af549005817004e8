#include "window/CameraIdentity.h"

#include <cstddef>

namespace korvane::window {

CameraIdentity IdentityOf(const core::DeviceRow& shown, std::uint64_t generation, int row) {
    CameraIdentity identity;
    identity.protocol = shown.entry.protocol;
    identity.p2pId = std::string(device::ReadText(shown.entry.record.p2pId));
    identity.ip = std::string(device::ReadText(shown.entry.record.ip));
    identity.generation = generation;
    identity.row = row;
    return identity;
}

std::optional<std::pair<int, core::DeviceRow>> FindCamera(const core::DeviceList& devices,
                                                          const CameraIdentity& wanted) {
    auto snapshot = devices.RowsSince(wanted.generation, 0);
    const auto matches = [&](const core::DeviceRow& row) {
        return row.entry.protocol == wanted.protocol &&
               device::ReadText(row.entry.record.p2pId) == wanted.p2pId &&
               device::ReadText(row.entry.record.ip) == wanted.ip;
    };
    if (snapshot.generation == wanted.generation && wanted.row >= 0 &&
        static_cast<std::size_t>(wanted.row) < snapshot.rows.size() &&
        matches(snapshot.rows[static_cast<std::size_t>(wanted.row)])) {
        return std::make_pair(wanted.row, std::move(snapshot.rows[static_cast<std::size_t>(wanted.row)]));
    }
    for (std::size_t i = 0; i < snapshot.rows.size(); ++i) {
        if (matches(snapshot.rows[i]))
            return std::make_pair(static_cast<int>(i), std::move(snapshot.rows[i]));
    }
    return std::nullopt;
}

}  // namespace korvane::window

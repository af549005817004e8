#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DeviceList.h"
#include "core/DeviceStore.h"

namespace korvane::core {

enum class TargetResult {
    Found,
    NotFound,
    // Several listed cameras carry the address (or one's ID is another's address): which one is
    // meant cannot be told.
    Ambiguous,
};

struct TargetResolution {
    TargetResult result = TargetResult::NotFound;
    DeviceRow camera;                // Found
    std::uint64_t generation = 0;    // of the list the camera was found in
    std::vector<DeviceRow> cameras;  // Ambiguous: every camera the target names
};

// The camera a TARGET names, an identity (EntryId: P2P ID, ONVIF endpoint) or an address, among
// every camera that answered: the rows (one per address) and the identity list (every camera,
// also several at one address), each camera once. Pure; any thread.
TargetResolution ResolveTarget(std::string_view target, const std::vector<DeviceRow>& rows,
                               const std::vector<DeviceRow>& identities, std::uint64_t generation = 0);
TargetResolution ResolveTarget(const DeviceList& list, std::string_view target);

// A camera as a face showed it (a row of DeviceList::CamerasSince), to find it again after the
// list may have been rebuilt.
struct ShownCamera {
    std::int32_t protocol = 0;
    std::string p2pId;
    std::string ip;
    // device::IdentityKey: tells apart cameras at one address, also those without a P2P ID.
    std::string key;
    std::uint64_t generation = 0;
    int row = -1;
};
// Camera `shown.row` of CamerasSince when the list still has that generation and it is still the
// camera shown, otherwise the camera (same identity and address) wherever it is now; the index is
// CamerasSince's.
std::optional<std::pair<int, DeviceRow>> FindShownCamera(const DeviceList& list, const ShownCamera& shown);

}  // namespace korvane::core

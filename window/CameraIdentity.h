#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/DeviceList.h"

namespace korvane::window {

// A camera as the window showed it, to be found again after work off the window thread: protocol,
// identifier and address, and where it was shown.
struct CameraIdentity {
    std::int32_t protocol = 0;
    std::string p2pId;
    std::string ip;
    std::uint64_t generation = 0;
    int row = -1;
};

CameraIdentity IdentityOf(const core::DeviceRow& shown, std::uint64_t generation, int row);

// Row `wanted.row` of the shown generation when it still holds the camera, otherwise the camera's
// row wherever it is now (channel work rebuilds the list); in-order tasks only.
std::optional<std::pair<int, core::DeviceRow>> FindCamera(const core::DeviceList& devices,
                                                          const CameraIdentity& wanted);

}  // namespace korvane::window

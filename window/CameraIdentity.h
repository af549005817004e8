#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/CameraTarget.h"
#include "core/DeviceList.h"

namespace korvane::window {

// A camera as the window showed it, to be found again after work off the window thread
// (core::FindShownCamera).
using CameraIdentity = core::ShownCamera;

CameraIdentity IdentityOf(const core::DeviceRow& shown, std::uint64_t generation, int row);

}  // namespace korvane::window

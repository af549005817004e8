#pragma once

#include "window/NetworkSettingsTarget.h"

namespace korvane::ui {

using NetworkSettingsTarget = window::NetworkSettingsTarget;

}  // namespace korvane::ui

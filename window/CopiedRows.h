#pragma once

#include <string>
#include <vector>

#include "window/WindowModel.h"

namespace korvane::window {

// The rows as Ctrl+C on the list copies them, one tab-separated line each in the order given: the
// four original columns, then address, mask, gateway, DNS, HTTP port, DHCP (0 or 1) and the two
// firmware versions of the camera's record. Rows past the end are left out.
std::string CopiedRowsText(const WindowModel& model, const std::vector<int>& rows);

}  // namespace korvane::window

#pragma once

#include <string>

namespace korvane::platform {

// Where this program's capture helper lies on a platform that has one (Linux: beside the program,
// <its folder>/../libexec/korvane/korvane-listen); empty when KORVANE_LISTEN=off or on a platform
// without one, so the helper stays off.
std::string CaptureHelperPath();

}  // namespace korvane::platform

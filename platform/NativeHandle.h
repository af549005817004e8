#pragma once

#include <cstdint>

namespace korvane::platform {

// A socket or an event as the system knows it. Only the platform's own code looks inside; the
// rest of the program hands it on (to the capture helper) and keeps it no longer than its owner.
using NativeHandle = std::intptr_t;

inline constexpr NativeHandle kNoHandle = -1;

}  // namespace korvane::platform

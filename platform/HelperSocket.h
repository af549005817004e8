#pragma once

#include <cstdint>

#include "platform/NativeHandle.h"

namespace korvane::platform {

// A bound UDP socket of ours that the capture helper watches for, with the interface it belongs to.
// The helper learns port and addresses from the socket and the interface itself.
struct HelperSocket {
    NativeHandle socket = kNoHandle;
    std::uint32_t interfaceIndex = 0;
};

}  // namespace korvane::platform

#pragma once

#include <cstdint>
#include <vector>

namespace korvane::platform {

// The gateways of the computer's IPv4 default routes (host order), as the kernel's routing table
// holds them now; empty when there is none or the table cannot be read. Any thread.
std::vector<std::uint32_t> DefaultGateways();

}  // namespace korvane::platform

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::platform::linux_routes {

// One IPv4 route of the kernel's table; addresses in host order.
struct RouteRow {
    std::string interfaceName;
    std::uint32_t destination = 0;
    std::uint32_t gateway = 0;
    std::uint32_t mask = 0;
};

// /proc/net/route as it is now; empty when it cannot be read.
std::vector<RouteRow> ReadRouteTable();

}  // namespace korvane::platform::linux_routes

#include "platform/DefaultGateways.h"

#include "platform/linux/RouteTable.h"

namespace korvane::platform {

std::vector<std::uint32_t> DefaultGateways() {
    std::vector<std::uint32_t> gateways;
    for (const linux_routes::RouteRow& row : linux_routes::ReadRouteTable()) {
        if (row.destination == 0 && row.mask == 0 && row.gateway != 0) gateways.push_back(row.gateway);
    }
    return gateways;
}

}  // namespace korvane::platform

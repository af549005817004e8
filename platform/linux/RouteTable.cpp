#include "platform/linux/RouteTable.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvane::platform::linux_routes {

std::vector<RouteRow> ReadRouteTable() {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ..., the addresses in hex, network order.
    std::vector<RouteRow> rows;
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refs, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
        const auto address = [](const std::string& hex) {
            return ntohl(static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
        };
        rows.push_back({name, address(destination), address(gateway), address(mask)});
    }
    return rows;
}

}  // namespace korvane::platform::linux_routes

#include "platform/DefaultGateways.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane::platform {

std::vector<std::uint32_t> DefaultGateways() {
    // /proc/net/route: Iface Destination Gateway Flags ..., the addresses in hex, network order.
    std::vector<std::uint32_t> gateways;
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refs, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
        const auto value = [](const std::string& hex) {
            return ntohl(static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
        };
        if (value(destination) == 0 && value(mask) == 0 && value(gateway) != 0)
            gateways.push_back(value(gateway));
    }
    return gateways;
}

}  // namespace korvane::platform

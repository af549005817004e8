#include "core/SubnetTest.h"

#include <cstdint>

namespace korvane::core {

bool InLocalSubnet(const std::optional<std::vector<platform::AddressRow>>& table, std::string_view ip,
                   std::string_view mask) {
    if (!table) return true;
    const std::uint32_t cameraMask = platform::InetAddr(mask);
    const std::uint32_t cameraNet = platform::InetAddr(ip) & cameraMask;
    for (const platform::AddressRow& row : *table) {
        if (row.mask == cameraMask && (row.address & row.mask) == cameraNet) return true;
    }
    return false;
}

}  // namespace korvane::core

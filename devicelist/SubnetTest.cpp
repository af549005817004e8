/*
 * Tells whether a camera's address and mask fit one of this machine's own address rows, by masking
 * both addresses and comparing the results.
 */
#include "devicelist/SubnetTest.h"

#include <cstdint>

namespace korvane::devicelist {

bool InLocalSubnet(const std::optional<std::vector<discovery::AddressRow>>& table, std::string_view ip,
                   std::string_view mask) {
    if (!table) return true;
    const std::uint32_t cameraMask = discovery::InetAddr(mask);
    const std::uint32_t cameraNet = discovery::InetAddr(ip) & cameraMask;
    for (const discovery::AddressRow& row : *table) {
        if (row.mask == cameraMask && (row.address & row.mask) == cameraNet) return true;
    }
    return false;
}

}  // namespace korvane::devicelist

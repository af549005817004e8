#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/LocalAddressTable.h"

namespace korvane::core {

// Whether a camera with this address and mask text lies in a local subnet: some row of the table
// has exactly the camera's mask and the same network part. Every row counts, loopback included.
// A table that could not be read counts as a match. Texts convert as inet_addr converts them.
bool InLocalSubnet(const std::optional<std::vector<platform::AddressRow>>& table, std::string_view ip,
                   std::string_view mask);

}  // namespace korvane::core

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/DeviceList.h"

namespace korvane::testsupport {

// The local port of `protocol`'s ("DH", "MO_I") slot `slot`, from the list's account; 0 when none.
inline std::uint16_t SlotPort(const core::DeviceList& list, std::string_view protocol, int slot) {
    for (const protocols::SlotAccount& s : list.Account().slots) {
        if (s.protocol == protocol && s.slot == slot) return s.localPort;
    }
    return 0;
}

// The local addresses of `protocol`'s slots, slot order.
inline std::vector<std::string> SlotAddresses(const core::DeviceList& list, std::string_view protocol) {
    std::vector<std::string> addresses;
    for (const protocols::SlotAccount& s : list.Account().slots) {
        if (s.protocol == protocol) addresses.push_back(s.address);
    }
    return addresses;
}

}  // namespace korvane::testsupport

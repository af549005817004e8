#pragma once

#include <optional>
#include <string>

#include "device/DeviceRecord.h"

namespace korvane::ui {

// What the network settings dialog hands its gathered record to; the main window forwards it to
// its device list, tests record it.
class NetworkSettingsTarget {
public:
    virtual ~NetworkSettingsTarget() = default;
    virtual void ApplyNetworkSettings(const device::DeviceRecord& record, int row) = 0;
    // The link-layer address of a host that already answers for the address `record` would give
    // row `row`'s camera; none when nobody does or nobody can be asked.
    virtual std::optional<std::string> HolderOfNewAddress(const device::DeviceRecord&, int) {
        return std::nullopt;
    }
};

}  // namespace korvane::ui

#pragma once

#include "device/DeviceRecord.h"

namespace korvane::ui {

// What the network settings dialog hands its gathered record to; the main window forwards it to
// its device list, tests record it.
class NetworkSettingsTarget {
public:
    virtual ~NetworkSettingsTarget() = default;
    virtual void ApplyNetworkSettings(const device::DeviceRecord& record, int row) = 0;
};

}  // namespace korvane::ui

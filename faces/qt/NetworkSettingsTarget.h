#pragma once

#include <functional>
#include <optional>
#include <string>

#include "device/DeviceRecord.h"

namespace korvane::ui {

// What the network settings dialog hands its gathered record to; the main window forwards it to
// its device list, tests record it.
class NetworkSettingsTarget {
public:
    using HolderAnswer = std::function<void(const std::optional<std::string>& linkAddress)>;

    virtual ~NetworkSettingsTarget() = default;
    virtual void ApplyNetworkSettings(const device::DeviceRecord& record, int row) = 0;
    // Asks for the link-layer address of a host that already answers for the address `record`
    // would give row `row`'s camera, and calls `answer` with it on the window thread (none when
    // nobody does or nobody can be asked). The question may take seconds: `answer` may come later,
    // or never when the owner closes first.
    virtual void AskHolderOfNewAddress(const device::DeviceRecord&, int, HolderAnswer answer) {
        answer(std::nullopt);
    }
};

}  // namespace korvane::ui

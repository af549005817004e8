#pragma once

#include <functional>
#include <optional>
#include <string>

#include "device/DeviceRecord.h"

namespace korvane::window {

// What the network settings dialog hands its gathered record to; the main window's model forwards
// it to its device list, tests record it.
class NetworkSettingsTarget {
public:
    // The answer whether a host holds an address.
    struct HolderReply {
        // The host's link-layer address; none when nobody does or nobody can be asked.
        std::optional<std::string> linkAddress;
        // The question itself failed (its owner said so): nothing is to be sent.
        bool failed = false;
    };
    using HolderAnswer = std::function<void(const HolderReply& reply)>;

    virtual ~NetworkSettingsTarget() = default;
    virtual void ApplyNetworkSettings(const device::DeviceRecord& record, int row) = 0;
    // Asks for the link-layer address of a host that already answers for the address `record`
    // would give row `row`'s camera, and calls `answer` with it on the window thread. The question
    // may take seconds: `answer` may come later, or never when the owner closes first.
    virtual void AskHolderOfNewAddress(const device::DeviceRecord&, int, HolderAnswer answer) {
        answer(HolderReply{});
    }
};

}  // namespace korvane::window

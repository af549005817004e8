#pragma once

#include <optional>
#include <string>

#include "device/Credentials.h"

namespace korvane::window {

// Where the clock and password dialogs send what OK took: the cameras the model chose when it
// opened them. Window thread only.
class MaintenanceTarget {
public:
    virtual ~MaintenanceTarget() = default;

    // Dialog 135: the clocks set to ours (UTC), or kept by `ntpServer`.
    virtual void SetClocks(std::optional<std::string> ntpServer) = 0;
    // Dialog 137: `login` (the user and the current password) gets `newPassword`.
    virtual void ChangePasswords(device::Credentials login, util::SecretText newPassword) = 0;
};

}  // namespace korvane::window

#pragma once

#include <string_view>

#include "window/MaintenanceTarget.h"

namespace korvane::window {

// Dialog 135 without its controls: this computer's clock, or an NTP server, for the selected
// cameras. Window thread only.
class ClockDialog {
public:
    explicit ClockDialog(MaintenanceTarget& target) : m_target(target) {}

    // Whether `server` may be sent as an NTP server (an IPv4 address or a host name).
    static bool ServerFits(std::string_view server);
    // OK: true when the choice went to the target and the dialog closes; false when the server
    // does not fit (the dialog stays open and says so).
    bool Ok(bool useNtp, std::string_view server);

private:
    MaintenanceTarget& m_target;
    bool m_sent = false;
};

}  // namespace korvane::window

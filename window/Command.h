#pragma once

namespace korvane::window {

// What a person can ask of the main window.
enum class Command {
    Refresh,
    IpMatch,
    BasicInfo,
    NetworkSettings,
    OpenWebPage,
    ClearArpCache,
    About,
    // every camera of a foreign subnet and all but one at each shared address moved (match --all)
    MatchAll,
    // Maintenance of the selected cameras (window/MaintenanceReport.h).
    Restart,
    SetClock,
    ChangePassword,
    Credentials,      // the login that IP match and the device-service calls use
    AssignAddresses,  // the selected cameras, from a start address upwards (dialog 134)
};

// Whether a command can be given now.
enum class CommandState {
    Unavailable,  // it needs a selected camera and none is (a menu leaves it out)
    Busy,         // the same work is under way; giving it now does nothing
    Ready,
};

}  // namespace korvane::window

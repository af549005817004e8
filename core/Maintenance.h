#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "device/DeviceRecord.h"
#include "protocols/DeviceService.h"

// A camera's restart, clock and password over its device service, each followed by its check.
// Only a protocol whose row has the capability (reboot, time, password) and a device service can
// do them; the others are Unsupported and nothing is sent. Synchronous (requests, the restart's
// wait); never on a window's thread.
namespace korvane::core {

enum class MaintenanceResult {
    Unsupported,   // the camera's protocol has no such request; nothing sent
    Failed,        // a request failed (`error`); for a restart or a password, nothing was taken
    NotConfirmed,  // sent and taken, but the check afterwards did not see its effect (`detail`)
    Done,          // sent and seen
};
struct MaintenanceOutcome {
    MaintenanceResult result = MaintenanceResult::Unsupported;
    std::optional<protocols::ServiceError> error;
    std::string detail;  // English, for NotConfirmed
    // Time: the camera's clock minus ours as read back.
    std::chrono::seconds offset{0};
};

// How far a clock set from ours may be off when read back: a second lost to whole seconds, the
// rest for the requests' round trips.
inline constexpr std::chrono::seconds kClockTolerance{5};

// The restart; then, within `wait`, the device service is expected to fall silent and to answer
// again (a restart that never went silent, or never came back, is NotConfirmed). The wait ends
// early, NotConfirmed, once `stop` is set (a window that closes).
MaintenanceOutcome RestartCamera(const device::DeviceEntry& camera, const protocols::ServiceAccess& access,
                                 std::chrono::milliseconds wait, const std::atomic<bool>* stop = nullptr);
// The clock set to ours in UTC, or kept by `ntpServer`; read back: within kClockTolerance of ours
// and set by hand, or kept by NTP with that server named.
MaintenanceOutcome SetCameraClock(const device::DeviceEntry& camera, const protocols::ServiceAccess& access,
                                  const std::optional<std::string>& ntpServer);
// The password of the login's user changed to `newPassword`; checked by a login with it.
MaintenanceOutcome ChangeCameraPassword(const device::DeviceEntry& camera,
                                        const protocols::ServiceAccess& access, std::string_view newPassword);

}  // namespace korvane::core

#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "core/Provisioning.h"
#include "core/ServiceCalls.h"
#include "device/DeviceRecord.h"
#include "platform/CommandRunner.h"
#include "protocols/DeviceService.h"
#include "window/BatchAddressing.h"
#include "window/CameraIdentity.h"
#include "window/MaintenanceReport.h"

// Every call the window model makes into the core, each the body of one task: they run off the
// window thread (through the face's task runner) and may take seconds. The model itself only
// decides which of them runs when, and what follows each answer.
namespace korvane::window {

void OpenChannelsAndSearch(core::DeviceList& devices);
void RefreshList(core::DeviceList& devices);

// What an IP match did, for the status line.
struct MatchDone {
    bool found = false;  // false: the camera is no longer listed, nothing was done
    core::MatchResult result = core::MatchResult::NoRow;
    std::string from;  // the camera's address before
    std::string to;    // the address sent (Sent)
    // Sent: whether the camera answered with what it was sent before the check gave up.
    core::CheckResult check = core::CheckResult::NotSeen;
    std::optional<protocols::ServiceError> serviceError;
    bool partlySent = false;
};
// IP match of the camera as shown (core::IpMatch), also in a local subnet when other listed cameras
// answer at its address; the list is searched again whenever the camera is still listed, and a change sent is
// looked for in the answers until it shows or kMatchCheckWithin has passed (also the bound of the settings
// dialog's check).
inline constexpr std::chrono::milliseconds kMatchCheckWithin{5000};
MatchDone MatchCameraWork(core::DeviceList& devices, const CameraIdentity& camera,
                          const device::Credentials& credentials);

// What Match all did: one IP match per camera it moved, in order.
struct MatchAllDone {
    std::vector<MatchDone> moves;
};
// Match all (core::MoveEveryCamera, as korvane-cli match --all): every camera of a foreign subnet and
// all but one at each shared address, each checked for up to kMatchCheckWithin; the list is
// searched again when nothing was sent.
MatchAllDone MatchAllWork(core::DeviceList& devices, const device::Credentials& credentials);

// What the network settings dialog's change did, for the status line and the question after it.
struct SettingsApplied {
    bool found = false;            // false: the camera is no longer listed, nothing was sent
    device::DeviceEntry camera{};  // as it answered before the change
    protocols::SettingsRoute route = protocols::SettingsRoute::NotSent;
    core::CheckResult check = core::CheckResult::NotSeen;
};
// The network settings dialog's record sent as a set datagram with `login`, then looked for among
// the answers until it shows or kMatchCheckWithin has passed.
SettingsApplied ApplySettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                                  const device::DeviceRecord& record, const device::Credentials& login);
// When the person asks after a change sent to the camera's address that it did not take: the same
// record by the protocol's broadcast, then a new search.
void SendAgainByBroadcastWork(core::DeviceList& devices, const device::DeviceEntry& camera,
                              const device::DeviceRecord& record, const device::Credentials& login);

// The link-layer address of a host that answers for the address `record` would give the camera.
std::optional<std::string> HolderOfNewAddressWork(const core::DeviceList& devices,
                                                  const CameraIdentity& camera,
                                                  const device::DeviceRecord& record);

// A camera's device service's answers; a call that throws is a bad answer like any other.
protocols::ServiceResult<protocols::DeviceInformation> ReadServiceInformation(
    const device::DeviceEntry& camera, const protocols::ServiceAccess& access);
protocols::ServiceResult<device::DeviceRecord> ReadServiceSettings(const device::DeviceEntry& camera,
                                                                   const protocols::ServiceAccess& access);

struct ServiceApplied {
    bool found = false;
    device::DeviceEntry camera{};
    protocols::ServiceChange sent;
};
// The dialog's record sent to a camera's device service with the dialog's user name and password
// as the login; the list is searched again when the settings hold now.
ServiceApplied ApplyServiceSettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                                        const device::DeviceRecord& record, const device::Credentials& login);
// The camera restarted so that it takes the settings sent; the list is searched again after.
protocols::ServiceResult<void> RestartByServiceWork(core::DeviceList& devices,
                                                    const device::DeviceEntry& camera,
                                                    const protocols::ServiceAccess& access);

enum class ExportFormat { Csv, Json };
// The rows written to `path` with korvane-cli scan's columns; false when the file could not be
// written.
bool ExportRowsWork(const core::DeviceList& devices, const std::vector<core::DeviceRow>& rows,
                    const std::vector<int>& rowNumbers, ExportFormat format,
                    const std::filesystem::path& path);

// A maintenance command's job for the cameras as the list showed them (copies, in the order they
// were selected), with `login` as each camera's login.
struct MaintenanceRequest {
    MaintenanceJob job = MaintenanceJob::Restart;
    std::vector<device::DeviceEntry> cameras;
    device::Credentials login;
    std::optional<std::string> ntpServer;  // SetClock: none sets the camera's clock to ours
    device::Credentials newLogin;          // ChangePassword: the login's user with the new password
};
// How long a restarted camera is given to fall silent and answer again.
inline constexpr std::chrono::milliseconds kRestartWait{120000};
// Several cameras at once, up to this many: a restart waits for each to come back.
inline constexpr std::size_t kMaintenanceAtOnce = 8;
// The job done on every camera of `request` through core/Maintenance, side by side; a camera's
// call that throws is a bad answer like any other. A restart's wait ends once `stop` is set.
MaintenanceReport MaintenanceWork(const core::DeviceList& devices, const MaintenanceRequest& request,
                                  std::chrono::milliseconds restartWait, const std::atomic<bool>& stop);
// Batch addressing (dialog 134): the cameras found again, addresses handed out from the start
// upwards in their order (core::HandOutAddresses), the plan's lines checked (core::CheckPlan)
// and applied with the check after them for up to kMatchCheckWithin (core::ApplyPlan), as
// korvane-cli apply does. `progress` hears of each camera's step as it happens, off the window
// thread; the result holds every camera's last status, in order.
using BatchProgress = std::function<void(std::size_t camera, const BatchCameraStatus& status)>;
std::vector<BatchCameraStatus> AssignAddressesWork(core::DeviceList& devices,
                                                   const std::vector<CameraIdentity>& cameras,
                                                   const BatchAddressSettings& settings,
                                                   const device::Credentials& login,
                                                   const BatchProgress& progress);

// The user name and password that IP match sends: sys.ini and the password store.
device::Credentials StoredIpMatchCredentials(const std::filesystem::path& settingsPath);
// Keeps a login given in the window as korvane-cli credentials does: the password in the store, then
// the user name in sys.ini; false when either does not take it.
bool KeepIpMatchCredentials(const std::filesystem::path& settingsPath, const device::Credentials& login);

}  // namespace korvane::window

#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "core/OnvifDevices.h"
#include "core/Provisioning.h"
#include "device/DeviceRecord.h"
#include "platform/CommandRunner.h"
#include "protocols/onvif/OnvifDevice.h"
#include "protocols/onvif/OnvifResult.h"
#include "window/CameraIdentity.h"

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
    std::optional<onvif::OnvifError> onvifError;
    bool partlySent = false;
};
// IP match of the camera as shown: a camera in a subnet of ours through the list's own IP match,
// an ONVIF camera through its device service, any other by the planned set request; the list is
// searched again, and a change sent is looked for in the answers until it shows or
// kMatchCheckWithin has passed.
inline constexpr std::chrono::milliseconds kMatchCheckWithin{5000};
MatchDone MatchCameraWork(core::DeviceList& devices, const CameraIdentity& camera,
                          const core::Credentials& credentials);

// The network settings dialog's record sent to a DH or MO_I camera. False when it is gone.
bool ApplySettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                       const device::DeviceRecord& record);

// The link-layer address of a host that answers for the address `record` would give the camera.
std::optional<std::string> HolderOfNewAddressWork(const core::DeviceList& devices,
                                                  const CameraIdentity& camera,
                                                  const device::DeviceRecord& record);

core::OnvifAccess OnvifAccessWith(const core::DeviceList& devices, const core::Credentials& credentials);
// An ONVIF camera's answers; a call that throws is a bad answer like any other.
onvif::Result<onvif::DeviceInformation> ReadOnvifInformation(const device::DeviceEntry& camera,
                                                             const core::OnvifAccess& access);
onvif::Result<onvif::NetworkSettings> ReadOnvifSettings(const device::DeviceEntry& camera,
                                                        const core::OnvifAccess& access);

struct OnvifApplied {
    bool found = false;
    device::DeviceEntry camera{};
    core::OnvifSend sent;
};
// The dialog's record sent to an ONVIF camera with the dialog's user name and password as the
// login; the list is searched again when the settings hold now.
OnvifApplied ApplyOnvifSettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                                    const device::DeviceRecord& record, const core::Credentials& login);
// The camera restarted so that it takes the settings sent; the list is searched again after.
onvif::Result<void> RestartOnvifWork(core::DeviceList& devices, const device::DeviceEntry& camera,
                                     const core::OnvifAccess& access);

enum class ExportFormat { Csv, Json };
// The rows written to `path` with korvane-cli scan's columns; false when the file could not be
// written.
bool ExportRowsWork(const core::DeviceList& devices, const std::vector<core::DeviceRow>& rows,
                    const std::vector<int>& rowNumbers, ExportFormat format,
                    const std::filesystem::path& path);

// The user name and password that IP match sends: sys.ini and the password store.
core::Credentials StoredIpMatchCredentials(const std::filesystem::path& settingsPath);

}  // namespace korvane::window

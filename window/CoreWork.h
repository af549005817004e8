#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/DeviceList.h"
#include "core/Provisioning.h"
#include "core/ServiceCalls.h"
#include "device/DeviceRecord.h"
#include "platform/CommandRunner.h"
#include "protocols/DeviceService.h"
#include "window/CameraIdentity.h"

// Every call the window model makes into the core, each the body of one task: they run off the
// window thread (through the face's task runner) and may take seconds. The model itself only
// decides which of them runs when, and what follows each answer.
namespace korvane::window {

void OpenChannelsAndSearch(core::DeviceList& devices);
void RefreshList(core::DeviceList& devices);

// IP match of the camera as shown (core::IpMatch, without the check after it); the list is
// searched again whenever the camera is still listed. Nullopt when it is not (nothing was done).
std::optional<core::MatchOutcome> MatchCameraWork(core::DeviceList& devices, const CameraIdentity& camera,
                                                  const device::Credentials& credentials);

// The network settings dialog's record sent as a set datagram with `login`. False when the camera
// is gone.
bool ApplySettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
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

// The user name and password that IP match sends: sys.ini and the password store.
device::Credentials StoredIpMatchCredentials(const std::filesystem::path& settingsPath);

}  // namespace korvane::window

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/DeviceList.h"
#include "core/Provisioning.h"
#include "core/SettingsCheck.h"
#include "device/DeviceRecord.h"
#include "platform/NeighbourProbe.h"
#include "protocols/DeviceService.h"

// What is done to a listed camera over its device service, for any protocol whose registry row has
// one (Capabilities::settingsByService): its information, its settings, a change of them with the
// camera's restart. Results are data; nothing here prints. Every function is synchronous (HTTP
// requests of up to the transport's limits, the address probe's wait) and runs on the list
// owner's thread or a thread the owner waits for, never a window's.
namespace korvane::core {

// The list's transport (DeviceList::ServiceTransport) with `credentials` as the login.
protocols::ServiceAccess ServiceAccessOf(const DeviceList& list, const device::Credentials& credentials);
// The device service of `camera` through its protocol's row; null when the protocol has none.
std::unique_ptr<protocols::DeviceService> DeviceServiceOf(const device::DeviceEntry& camera,
                                                          const protocols::ServiceAccess& access);

// Unreachable with a reason when the camera named no device-service address that may be
// contacted, or its protocol has no device service.
protocols::ServiceResult<protocols::DeviceInformation> ServiceInformation(
    const device::DeviceEntry& camera, const protocols::ServiceAccess& access);
protocols::ServiceResult<device::DeviceRecord> ServiceSettings(const device::DeviceEntry& camera,
                                                               const protocols::ServiceAccess& access);
// For settings the camera took to hold once it restarts. No search: the caller searches again once
// the camera may answer.
protocols::ServiceResult<void> RestartByService(const device::DeviceEntry& camera,
                                                const protocols::ServiceAccess& access);

enum class ServiceChangeResult {
    NoRow,            // its protocol has no device service
    Failed,           // the device service failed (`error`: unreachable, login refused, …)
    Refused,          // the settings check refused the new settings; nothing sent
    AddressInUse,     // a host answers for the new address; nothing sent
    WaitsForRestart,  // sent; the camera takes it when it restarts, and was not restarted
    Sent,             // sent (and, when it was needed and allowed, the camera restarted)
};
struct ServiceChangeOutcome {
    ServiceChangeResult result = ServiceChangeResult::NoRow;
    device::DeviceEntry camera{};   // the row's entry before the change
    device::DeviceRecord record{};  // the settings sent (or that would have been)
    std::vector<SettingsIssue> issues;
    std::optional<platform::AddressHolder> holder;
    std::optional<protocols::ServiceError> error;
    // Failed after the first request that changes something went out: part of the change may
    // have been taken.
    bool partlySent = false;
    bool restarted = false;
};
// A change of `camera` over its device service: its current settings read, `overrides` put in
// their place, the settings check, the address probe (unless the address stays or DHCP is on),
// then the change; when the camera needs a restart it gets one if `restart`. The list is searched
// again after a change that holds now (Sent).
ServiceChangeOutcome ChangeByService(DeviceList& list, const device::DeviceEntry& camera,
                                     const SettingsOverrides& overrides,
                                     const protocols::ServiceAccess& access, bool sendWhenInUse,
                                     bool restart);

// The settings of `wanted` (its address, mask, gateway and DNS where it has them, its port and
// DHCP switch) sent to `camera`'s device service (the list's transport, `credentials` as the
// login) in place of what the camera has now. Nothing else: no check, no probe, no restart, no
// search.
protocols::ServiceChange SendByService(const DeviceList& list, const device::DeviceEntry& camera,
                                       const device::DeviceRecord& wanted,
                                       const device::Credentials& credentials);

// IP match's move of a camera whose settings go by device service to the address, mask and
// gateway `planned.record` holds (MoveCamera's plan, checked): NoRoute when the camera named no
// device service that may be contacted; else SendByService, without a restart, and the list is
// searched again when they hold now.
MatchOutcome MoveByService(DeviceList& list, MatchOutcome planned, const device::Credentials& credentials);

}  // namespace korvane::core

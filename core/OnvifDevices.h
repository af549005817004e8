#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/DeviceList.h"
#include "core/Provisioning.h"
#include "core/SettingsCheck.h"
#include "device/DeviceRecord.h"
#include "platform/NeighbourProbe.h"
#include "protocols/onvif/OnvifClient.h"
#include "transport/HttpTransport.h"

// What is done to a listed ONVIF camera over its device service: its information, its settings,
// a change of them with the camera's restart. Results are data; nothing here prints. Every
// function is synchronous (HTTP requests of up to the transport's limits, the address probe's
// wait) and runs on the list owner's thread or a thread the owner waits for, never a window's.
namespace korvane::core {

// How the device service is reached: the transport (MakeCurlTransport) and the login.
struct OnvifAccess {
    std::shared_ptr<transport::HttpTransport> transport;
    device::Credentials credentials;
    onvif::OnvifClientOptions options;
};

// Unreachable with a reason when the camera named no device-service address that may be
// contacted (loopback, link-local, off its segment, a host name).
onvif::Result<onvif::DeviceInformation> OnvifInformation(const device::DeviceEntry& camera,
                                                         const OnvifAccess& access);
onvif::Result<onvif::NetworkSettings> OnvifSettings(const device::DeviceEntry& camera,
                                                    const OnvifAccess& access);
// SystemReboot, for settings the camera took with RebootNeeded. No search: the caller searches
// again once the camera may answer.
onvif::Result<void> RestartOnvifCamera(const device::DeviceEntry& camera, const OnvifAccess& access);

// The settings as a record's eight fields (no gateway or DNS: 0.0.0.0), and back: the record's
// values in place of `current`'s, its interface kept.
device::DeviceRecord RecordOfSettings(const onvif::NetworkSettings& settings);
onvif::NetworkSettings SettingsOfRecord(const device::DeviceRecord& record,
                                        const onvif::NetworkSettings& current);

enum class OnvifChangeResult {
    NoRow,            // it is no ONVIF camera
    Failed,           // the device service failed (`error`: unreachable, login refused, …)
    Refused,          // the settings check refused the new settings; nothing sent
    AddressInUse,     // a host answers for the new address; nothing sent
    WaitsForRestart,  // sent; the camera takes it when it restarts, and was not restarted
    Sent,             // sent (and, when it was needed and allowed, the camera restarted)
};
struct OnvifChangeOutcome {
    OnvifChangeResult result = OnvifChangeResult::NoRow;
    device::DeviceEntry camera{};   // the row's entry before the change
    device::DeviceRecord record{};  // the settings sent (or that would have been)
    std::vector<core::SettingsIssue> issues;
    std::optional<platform::AddressHolder> holder;
    std::optional<onvif::OnvifError> error;
    // Failed after the first Set request went out: part of the change may have been taken.
    bool partlySent = false;
    bool restarted = false;
};
// A change of the ONVIF camera `camera`: its current settings read, `overrides` put in their place,
// the settings check, the address probe (unless the address stays or DHCP is on), then
// SetNetworkProtocols, SetDNS, SetNetworkDefaultGateway and SetNetworkInterfaces; when the camera
// needs a restart it gets SystemReboot if `restart`. The list is searched again after a change
// that holds now (Sent).
OnvifChangeOutcome ChangeOnvifSettings(DeviceList& list, const device::DeviceEntry& camera,
                                       const core::SettingsOverrides& overrides, const OnvifAccess& access,
                                       bool sendWhenInUse, bool restart);

// The settings of `wanted` (its address, mask, gateway and DNS where it has them, its port and
// DHCP switch) sent to an ONVIF camera's device service (DeviceList::OnvifTransport) with
// `credentials` as the login, in place of what the camera has now. Nothing else: no check, no
// probe, no restart, no search.
struct OnvifSend {
    std::optional<onvif::OnvifError> error;
    bool partlySent = false;  // the error came after a Set request went out
    bool waitsForRestart = false;
};
OnvifSend SendOnvifRecord(const DeviceList& list, const device::DeviceEntry& camera,
                          const device::DeviceRecord& wanted, const device::Credentials& credentials);

// IP match's move of an ONVIF camera to the address, mask and gateway `planned.record` holds
// (IpMatch's plan, checked): NoRoute when the camera named no device service that may be
// contacted; else its device service (DeviceList::OnvifTransport, `credentials` as the login)
// gets them as ChangeOnvifSettings sends them, without a restart, and the list is searched again
// when they hold now.
core::MatchOutcome MoveOnvifCamera(DeviceList& list, core::MatchOutcome planned,
                                   const device::Credentials& credentials);

}  // namespace korvane::core

#include "window/CoreWork.h"

#include <chrono>
#include <exception>

#include "core/AddressInUse.h"
#include "core/Provisioning.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

namespace korvane::window {

namespace {

template <class Call>
auto AnswerOf(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& error) {
        return protocols::ServiceError{protocols::ServiceErrorKind::BadAnswer, error.what()};
    }
}

}  // namespace

void OpenChannelsAndSearch(core::DeviceList& devices) {
    devices.OpenChannels();
    devices.Search();
}

void RefreshList(core::DeviceList& devices) {
    devices.RefreshDevices();
}

bool MatchCameraWork(core::DeviceList& devices, const CameraIdentity& camera,
                     const core::Credentials& credentials) {
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return false;
    const device::DeviceEntry& entry = found->second.entry;
    if (entry.sameSubnet == 1) {
        devices.IpMatch(found->first, credentials);
        return true;
    }
    if (builtin::Protocols().CapabilitiesOf(entry.protocol).settingsByService) {
        // Through the camera's device service, as korvane-cli's match moves it.
        const core::MatchOutcome moved =
            core::MoveCamera(devices, entry, credentials, core::UsedHostNumbers{});
        if (moved.result != core::MatchResult::Sent) devices.RefreshDevices();
        return true;
    }
    if (const auto planned = devices.PlanMove(entry, credentials, core::UsedHostNumbers{}))
        devices.SendNetworkSettings(entry, *planned);
    devices.RefreshDevices();
    return true;
}

bool ApplySettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                       const device::DeviceRecord& record) {
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return false;
    devices.ApplyNetworkSettings(record, found->first);
    return true;
}

std::optional<std::string> HolderOfNewAddressWork(const core::DeviceList& devices,
                                                  const CameraIdentity& camera,
                                                  const device::DeviceRecord& record) {
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return std::nullopt;
    const auto holder = core::HolderOfNewAddress(devices, found->second.entry, record);
    if (!holder) return std::nullopt;
    return holder->linkAddress;
}

protocols::ServiceResult<protocols::DeviceInformation> ReadServiceInformation(
    const device::DeviceEntry& camera, const protocols::ServiceAccess& access) {
    return AnswerOf([&] { return core::ServiceInformation(camera, access); });
}

protocols::ServiceResult<device::DeviceRecord> ReadServiceSettings(const device::DeviceEntry& camera,
                                                                   const protocols::ServiceAccess& access) {
    return AnswerOf([&] { return core::ServiceSettings(camera, access); });
}

ServiceApplied ApplyServiceSettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                                        const device::DeviceRecord& record, const core::Credentials& login) {
    ServiceApplied applied;
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return applied;
    applied.found = true;
    applied.camera = found->second.entry;
    try {
        applied.sent = core::SendByService(devices, applied.camera, record, login);
    } catch (const std::exception& error) {
        applied.sent.error = protocols::ServiceError{protocols::ServiceErrorKind::BadAnswer, error.what()};
        applied.sent.partlySent = true;
    }
    // Settings that hold now: the camera is looked for where it went.
    if (!applied.sent.error && !applied.sent.waitsForRestart) devices.RefreshDevices();
    return applied;
}

protocols::ServiceResult<void> RestartByServiceWork(core::DeviceList& devices,
                                                    const device::DeviceEntry& camera,
                                                    const protocols::ServiceAccess& access) {
    auto restarted = AnswerOf([&] { return core::RestartByService(camera, access); });
    if (restarted) devices.RefreshDevices();
    return restarted;
}

core::Credentials StoredIpMatchCredentials(const std::filesystem::path& settingsPath) {
    core::Credentials credentials;
    credentials.user = settings::LoadIpMatchUser(settingsPath);
    if (const std::optional<util::SecretText> stored = settings::LoadPassword())
        credentials.password = stored->View();
    return credentials;
}

}  // namespace korvane::window

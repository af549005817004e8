#include "window/CoreWork.h"

#include <chrono>
#include <exception>

#include "core/AddressInUse.h"
#include "core/LoginPolicy.h"
#include "core/Provisioning.h"
#include "device/LoginRecord.h"
#include "protocols/builtin/BuiltinProtocols.h"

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

std::optional<core::MatchOutcome> MatchCameraWork(core::DeviceList& devices, const CameraIdentity& camera,
                                                  const device::Credentials& credentials) {
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return std::nullopt;
    core::MatchOptions options;
    options.checkEverySetting = false;
    core::MatchOutcome outcome = core::IpMatch(devices, found->second.entry, credentials, options);
    // The window's IP match rebuilds the list also when nothing was sent.
    if (outcome.result != core::MatchResult::Sent) devices.RefreshDevices();
    return outcome;
}

bool ApplySettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                       const device::DeviceRecord& record, const device::Credentials& login) {
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return false;
    devices.ApplyNetworkSettings(device::LoginRecord(record, login).Record(), found->first);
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
                                        const device::DeviceRecord& record,
                                        const device::Credentials& login) {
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

device::Credentials StoredIpMatchCredentials(const std::filesystem::path& settingsPath) {
    return core::ChooseLogin({}, core::LoginFallback::Stored, core::SystemLoginStore(settingsPath));
}

}  // namespace korvane::window

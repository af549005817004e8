#include "window/CoreWork.h"

#include <chrono>
#include <exception>

#include "core/AddressInUse.h"
#include "core/LoginPolicy.h"
#include "core/Provisioning.h"
#include "protocols/builtin/BuiltinProtocols.h"

namespace korvane::window {

namespace {

template <class Call>
auto AnswerOf(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& error) {
        return onvif::MakeOnvifError(onvif::OnvifErrorKind::BadAnswer, error.what());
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

core::OnvifAccess OnvifAccessWith(const core::DeviceList& devices, const device::Credentials& credentials) {
    core::OnvifAccess access;
    access.transport = devices.OnvifTransport();
    access.credentials = credentials;
    return access;
}

onvif::Result<onvif::DeviceInformation> ReadOnvifInformation(const device::DeviceEntry& camera,
                                                             const core::OnvifAccess& access) {
    return AnswerOf([&] { return core::OnvifInformation(camera, access); });
}

onvif::Result<onvif::NetworkSettings> ReadOnvifSettings(const device::DeviceEntry& camera,
                                                        const core::OnvifAccess& access) {
    return AnswerOf([&] { return core::OnvifSettings(camera, access); });
}

OnvifApplied ApplyOnvifSettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                                    const device::DeviceRecord& record, const device::Credentials& login) {
    OnvifApplied applied;
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return applied;
    applied.found = true;
    applied.camera = found->second.entry;
    try {
        applied.sent = core::SendOnvifRecord(devices, applied.camera, record, login);
    } catch (const std::exception& error) {
        applied.sent.error = onvif::MakeOnvifError(onvif::OnvifErrorKind::BadAnswer, error.what());
        applied.sent.partlySent = true;
    }
    // Settings that hold now: the camera is looked for where it went.
    if (!applied.sent.error && !applied.sent.waitsForRestart) devices.RefreshDevices();
    return applied;
}

onvif::Result<void> RestartOnvifWork(core::DeviceList& devices, const device::DeviceEntry& camera,
                                     const core::OnvifAccess& access) {
    auto restarted = AnswerOf([&] { return core::RestartOnvifCamera(camera, access); });
    if (restarted) devices.RefreshDevices();
    return restarted;
}

device::Credentials StoredIpMatchCredentials(const std::filesystem::path& settingsPath) {
    return core::ChooseLogin({}, core::LoginFallback::Stored, core::SystemLoginStore(settingsPath));
}

}  // namespace korvane::window

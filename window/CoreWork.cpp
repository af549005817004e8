#include "window/CoreWork.h"

#include <chrono>
#include <exception>
#include <fstream>

#include "core/AddressInUse.h"
#include "core/CameraExport.h"
#include "platform/LocalAddressTable.h"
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

MatchDone MatchCameraWork(core::DeviceList& devices, const CameraIdentity& camera,
                          const core::Credentials& credentials) {
    MatchDone done;
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return done;
    done.found = true;
    const device::DeviceEntry& entry = found->second.entry;
    done.from = std::string(device::ReadText(entry.record.ip));
    if (entry.sameSubnet == 1) {
        devices.IpMatch(found->first, credentials);
        done.result = core::MatchResult::AlreadyInSubnet;
        return done;
    }
    device::DeviceRecord sent{};
    if (builtin::Protocols().CapabilitiesOf(entry.protocol).settingsByService) {
        // Through the camera's device service, as korvane-cli's match moves it.
        const core::MatchOutcome moved =
            core::MoveCamera(devices, entry, credentials, core::UsedHostNumbers{});
        if (moved.result != core::MatchResult::Sent) devices.RefreshDevices();
        done.result = moved.result;
        done.onvifError = moved.onvifError;
        done.partlySent = moved.partlySent;
        sent = moved.record;
        if (moved.waitsForRestart) return done;
    } else if (const auto planned = devices.PlanMove(entry, credentials, core::UsedHostNumbers{})) {
        devices.SendNetworkSettings(entry, *planned);
        devices.RefreshDevices();
        done.result = core::MatchResult::Sent;
        sent = *planned;
    } else {
        devices.RefreshDevices();
        done.result = core::MatchResult::NoFreeHostNumber;
    }
    if (done.result != core::MatchResult::Sent) return done;
    done.to = std::string(device::ReadText(sent.ip));
    done.check =
        core::WatchChange(devices, entry, sent, kMatchCheckWithin, core::AnswerList::Identities).check.result;
    return done;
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

core::OnvifAccess OnvifAccessWith(const core::DeviceList& devices, const core::Credentials& credentials) {
    core::OnvifAccess access;
    access.transport = devices.OnvifTransport();
    access.credentials = {credentials.user, credentials.password};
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
                                    const device::DeviceRecord& record, const core::Credentials& login) {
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

bool ExportRowsWork(const core::DeviceList& devices, const std::vector<core::DeviceRow>& rows,
                    const std::vector<int>& rowNumbers, ExportFormat format,
                    const std::filesystem::path& path) {
    std::vector<core::ListedCamera> cameras;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        core::ListedCamera camera;
        camera.row = static_cast<std::size_t>(rowNumbers[i]);
        camera.columns = rows[i];
        if (const auto local = devices.InterfaceOf(rows[i].entry))
            camera.localAddress = platform::FormatDottedQuad(local->address);
        cameras.push_back(std::move(camera));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (format == ExportFormat::Json) {
        core::WriteCamerasJson(out, cameras);
    } else {
        core::WriteCamerasCsv(out, cameras);
    }
    out.close();
    return static_cast<bool>(out);
}

core::Credentials StoredIpMatchCredentials(const std::filesystem::path& settingsPath) {
    core::Credentials credentials;
    credentials.user = settings::LoadIpMatchUser(settingsPath);
    if (const std::optional<util::SecretText> stored = settings::LoadPassword())
        credentials.password = stored->View();
    return credentials;
}

}  // namespace korvane::window

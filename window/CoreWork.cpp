#include "window/CoreWork.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <future>
#include <map>

#include "core/AddressInUse.h"
#include "core/BatchAddresses.h"
#include "core/CameraExport.h"
#include "core/LoginPolicy.h"
#include "core/Maintenance.h"
#include "core/Provisioning.h"
#include "device/Identity.h"
#include "device/LoginRecord.h"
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
        return protocols::ServiceError{protocols::ServiceErrorKind::BadAnswer, error.what()};
    }
}

MatchDone DoneOf(const core::MatchOutcome& outcome) {
    MatchDone done;
    done.found = true;
    done.from = std::string(device::ReadText(outcome.camera.record.ip));
    done.result = outcome.result;
    done.serviceError = outcome.serviceError;
    done.partlySent = outcome.partlySent;
    if (outcome.result == core::MatchResult::Sent) {
        done.to = std::string(device::ReadText(outcome.record.ip));
        if (outcome.check) done.check = outcome.check->check.result;
    }
    return done;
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
                          const device::Credentials& credentials) {
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return {};
    core::MatchOptions options;
    options.checkEverySetting = false;
    options.watch = kMatchCheckWithin;
    options.among = core::AnswerList::Identities;
    // One of several cameras at an address is moved apart from them, as match --all does.
    options.evenInLocalSubnet = core::SharesItsAddress(devices.CamerasSince(0, 0).rows, found->second.entry);
    const core::MatchOutcome outcome = core::IpMatch(devices, found->second.entry, credentials, options);
    // The window's IP match rebuilds the list also when nothing was sent.
    if (outcome.result != core::MatchResult::Sent) devices.RefreshDevices();
    return DoneOf(outcome);
}

MatchAllDone MatchAllWork(core::DeviceList& devices, const device::Credentials& credentials) {
    MatchAllDone done;
    bool sent = false;
    for (const core::MatchOutcome& outcome : core::MoveEveryCamera(devices, credentials, kMatchCheckWithin)) {
        sent = sent || outcome.result == core::MatchResult::Sent;
        done.moves.push_back(DoneOf(outcome));
    }
    if (!sent) devices.RefreshDevices();
    return done;
}

SettingsApplied ApplySettingsWork(core::DeviceList& devices, const CameraIdentity& camera,
                                  const device::DeviceRecord& record, const device::Credentials& login) {
    SettingsApplied applied;
    const auto found = core::FindShownCamera(devices, camera);
    if (!found) return applied;
    applied.found = true;
    applied.camera = found->second.entry;
    applied.route = devices.ApplyCameraSettings(device::LoginRecord(record, login).Record(), found->first);
    if (applied.route != protocols::SettingsRoute::NotSent) {
        applied.check = core::WatchChange(devices, applied.camera, record, kMatchCheckWithin,
                                          core::AnswerList::Identities)
                            .check.result;
    }
    return applied;
}

void SendAgainByBroadcastWork(core::DeviceList& devices, const device::DeviceEntry& camera,
                              const device::DeviceRecord& record, const device::Credentials& login) {
    core::SendAgainByBroadcast(devices, camera, record, login);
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

bool ExportRowsWork(const core::DeviceList& devices, const std::vector<core::DeviceRow>& rows,
                    const std::vector<int>& rowNumbers, ExportFormat format,
                    const std::filesystem::path& path) {
    // The same keys as korvane-cli's list: the neighbour table's link-layer addresses (nothing is
    // sent) and the other cameras at each address.
    const std::map<std::string, std::string> macs = devices.KnownLinkAddresses(rows);
    std::vector<std::vector<std::string>> shared = core::SharedWith(rows, devices.Identities());
    std::vector<core::ListedCamera> cameras;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        core::ListedCamera camera;
        camera.row = static_cast<std::size_t>(rowNumbers[i]);
        camera.columns = rows[i];
        if (const auto local = devices.InterfaceOf(rows[i].entry))
            camera.localAddress = platform::FormatDottedQuad(local->address);
        if (const auto mac = macs.find(device::IdentityKey(rows[i].entry)); mac != macs.end())
            camera.mac = mac->second;
        camera.sharedWith = std::move(shared[i]);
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

std::vector<BatchCameraStatus> AssignAddressesWork(core::DeviceList& devices,
                                                   const std::vector<CameraIdentity>& cameras,
                                                   const BatchAddressSettings& settings,
                                                   const device::Credentials& login,
                                                   const BatchProgress& progress) {
    using State = BatchCameraStatus::State;
    using Why = BatchCameraStatus::Why;
    std::vector<BatchCameraStatus> statuses(cameras.size());
    const auto tell = [&](std::size_t i, BatchCameraStatus status) {
        statuses[i] = std::move(status);
        if (progress) progress(i, statuses[i]);
    };
    const auto fail = [&](std::size_t i, Why why) {
        BatchCameraStatus status = statuses[i];
        status.state = State::Failed;
        status.why = why;
        tell(i, std::move(status));
    };
    // Those still listed, in the batch's order, and where each stands in it.
    std::vector<device::DeviceEntry> found;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (const auto shown = core::FindShownCamera(devices, cameras[i])) {
            found.push_back(shown->second.entry);
            at.push_back(i);
        } else {
            fail(i, Why::Gone);
        }
    }
    const auto start = platform::ParseDottedQuad(settings.start);
    const auto mask = platform::ParseDottedQuad(settings.mask);
    std::vector<std::uint32_t> passOver;
    for (const std::string* address : {&settings.gateway, &settings.dns}) {
        if (const auto parsed = platform::ParseDottedQuad(*address)) passOver.push_back(*parsed);
    }
    const core::HandedOutAddresses handed =
        start && mask ? core::HandOutAddresses(devices, found, *start, *mask, passOver)
                      : core::HandedOutAddresses{};
    for (std::size_t j = handed.addresses.size(); j < found.size(); ++j) fail(at[j], Why::NoFreeAddress);
    found.resize(handed.addresses.size());
    for (std::size_t j = 0; j < found.size(); ++j)
        statuses[at[j]].address = platform::FormatDottedQuad(handed.addresses[j]);
    if (found.empty()) return statuses;

    const std::vector<core::PlannedCamera> plan = core::MatchPlan(
        core::BatchPlanLines(found, handed.addresses, settings.mask, settings.gateway, settings.dns),
        devices.Identities(), login);
    const std::vector<core::PlanReason> reasons = core::CheckPlan(devices, plan);
    if (!reasons.empty()) {
        for (std::size_t j = 0; j < plan.size(); ++j)
            tell(at[j], StatusOfRefusal(reasons, plan[j].line.p2pId, statuses[at[j]].address));
        return statuses;
    }
    core::ApplyProgress applying;
    applying.sent = [&](std::size_t j) {
        BatchCameraStatus status = statuses[at[j]];
        status.state = State::Sent;
        tell(at[j], std::move(status));
    };
    applying.outcome = [&](std::size_t j, const core::ApplyOutcome& outcome) {
        tell(at[j], StatusOfOutcome(outcome, statuses[at[j]].address));
    };
    core::ApplyPlan(devices, plan, kMatchCheckWithin, applying);
    return statuses;
}

device::Credentials StoredIpMatchCredentials(const std::filesystem::path& settingsPath) {
    return core::ChooseLogin({}, core::LoginFallback::Stored, core::SystemLoginStore(settingsPath));
}

MaintenanceReport MaintenanceWork(const core::DeviceList& devices, const MaintenanceRequest& request,
                                  std::chrono::milliseconds restartWait, const std::atomic<bool>& stop) {
    const protocols::ServiceAccess access = core::ServiceAccessOf(devices, request.login);
    const auto one = [&](const device::DeviceEntry& camera) {
        core::MaintenanceOutcome outcome;
        try {
            switch (request.job) {
                case MaintenanceJob::Restart:
                    return core::RestartCamera(camera, access, restartWait, &stop);
                case MaintenanceJob::SetClock:
                    return core::SetCameraClock(camera, access, request.ntpServer);
                case MaintenanceJob::ChangePassword:
                    return core::ChangeCameraPassword(camera, access, request.newLogin.password.View());
            }
        } catch (const std::exception& error) {
            outcome.result = core::MaintenanceResult::Failed;
            outcome.error = protocols::ServiceError{protocols::ServiceErrorKind::BadAnswer, error.what()};
        }
        return outcome;
    };
    MaintenanceReport report;
    report.job = request.job;
    report.ntpServer = request.ntpServer;
    for (std::size_t first = 0; first < request.cameras.size(); first += kMaintenanceAtOnce) {
        std::vector<std::future<core::MaintenanceOutcome>> running;
        const std::size_t end = std::min(request.cameras.size(), first + kMaintenanceAtOnce);
        for (std::size_t i = first; i < end; ++i)
            running.push_back(std::async(std::launch::async, one, std::cref(request.cameras[i])));
        for (std::size_t i = first; i < end; ++i) {
            report.cameras.push_back(
                {std::string(device::ReadText(request.cameras[i].record.ip)), running[i - first].get()});
        }
    }
    return report;
}

bool KeepIpMatchCredentials(const std::filesystem::path& settingsPath, const device::Credentials& login) {
    return settings::StorePassword(login.password.View()) &&
           settings::SaveIpMatchUser(settingsPath, login.user);
}

}  // namespace korvane::window

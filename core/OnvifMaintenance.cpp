#include "core/OnvifMaintenance.h"

#include <thread>

#include "protocols/builtin/BuiltinProtocols.h"
#include "protocols/onvif/OnvifClient.h"

namespace korvane::core {

using device::DeviceEntry;

namespace {

// How often a restarting camera's device service is asked whether it answers.
constexpr auto kRestartPoll = std::chrono::milliseconds(250);

MaintenanceOutcome FailedWith(onvif::OnvifError error) {
    MaintenanceOutcome outcome;
    outcome.result = MaintenanceResult::Failed;
    outcome.error = std::move(error);
    return outcome;
}

MaintenanceOutcome NotConfirmed(std::string detail) {
    MaintenanceOutcome outcome;
    outcome.result = MaintenanceResult::NotConfirmed;
    outcome.detail = std::move(detail);
    return outcome;
}

std::optional<onvif::OnvifClient> ClientFor(const DeviceEntry& camera, const protocols::ServiceAccess& access,
                                            const onvif::Credentials& login) {
    if (camera.serviceUrl.empty() || !access.transport) return std::nullopt;
    return onvif::OnvifClient(camera.serviceUrl, login, access.transport);
}

onvif::OnvifError NoService(const DeviceEntry& camera) {
    return onvif::MakeOnvifError(
        onvif::OnvifErrorKind::Unreachable,
        "the camera named no device-service address that may be contacted" +
            (camera.serviceRefusal.empty() ? std::string() : ": " + camera.serviceRefusal));
}

}  // namespace

MaintenanceOutcome RestartCamera(const DeviceEntry& camera, const protocols::ServiceAccess& access,
                                 std::chrono::milliseconds wait) {
    if (!builtin::Protocols().CapabilitiesOf(camera.protocol).reboot) return {};
    auto client = ClientFor(camera, access, {access.user, access.password});
    if (!client) return FailedWith(NoService(camera));
    if (const auto rebooted = client->Reboot(); !rebooted) return FailedWith(rebooted.error());

    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool wentSilent = false;
    for (;;) {
        const bool answers = client->ReadClock().ok();
        if (!answers) wentSilent = true;
        if (answers && wentSilent) return MaintenanceOutcome{MaintenanceResult::Done, {}, {}, {}};
        if (std::chrono::steady_clock::now() + kRestartPoll > deadline) break;
        std::this_thread::sleep_for(kRestartPoll);
    }
    return NotConfirmed(wentSilent ? "its device service did not answer again within the wait"
                                   : "its device service kept answering throughout the wait, so it did not "
                                     "seem to restart");
}

MaintenanceOutcome SetCameraClock(const DeviceEntry& camera, const protocols::ServiceAccess& access,
                                  const std::optional<std::string>& ntpServer) {
    if (!builtin::Protocols().CapabilitiesOf(camera.protocol).time) return {};
    auto client = ClientFor(camera, access, {access.user, access.password});
    if (!client) return FailedWith(NoService(camera));
    const auto set = ntpServer ? client->UseNtpServer(*ntpServer) : client->SetClockToOurs();
    if (!set) return FailedWith(set.error());

    const auto clock = client->ReadClock();
    if (!clock) return FailedWith(clock.error());
    MaintenanceOutcome outcome;
    outcome.offset = clock.value().offset;
    if (ntpServer) {
        if (!clock.value().setting.ntp) return NotConfirmed("its clock is still set by hand, not by NTP");
        const auto servers = client->GetNtpServers();
        if (!servers) return FailedWith(servers.error());
        bool named = false;
        for (const std::string& server : servers.value()) named = named || server == *ntpServer;
        if (!named) return NotConfirmed("it does not name that NTP server");
    } else {
        const auto off = outcome.offset < std::chrono::seconds(0) ? -outcome.offset : outcome.offset;
        if (clock.value().setting.ntp) return NotConfirmed("its clock is kept by NTP, not by hand");
        if (off > kClockTolerance) {
            auto failed = NotConfirmed("its clock reads " + std::to_string(outcome.offset.count()) +
                                       " s from this computer's");
            failed.offset = outcome.offset;
            return failed;
        }
    }
    outcome.result = MaintenanceResult::Done;
    return outcome;
}

MaintenanceOutcome ChangeCameraPassword(const DeviceEntry& camera, const protocols::ServiceAccess& access,
                                        std::string_view newPassword) {
    if (!builtin::Protocols().CapabilitiesOf(camera.protocol).password) return {};
    auto client = ClientFor(camera, access, {access.user, access.password});
    if (!client) return FailedWith(NoService(camera));
    if (const auto set = client->SetPassword(access.user, newPassword); !set)
        return FailedWith(set.error());

    auto check = ClientFor(camera, access, {access.user, std::string(newPassword)});
    const auto information = check->GetDeviceInformation();
    if (!information) {
        if (information.error().kind == onvif::OnvifErrorKind::LoginRefused)
            return NotConfirmed("it refused a login with the new password");
        return FailedWith(information.error());
    }
    return MaintenanceOutcome{MaintenanceResult::Done, {}, {}, {}};
}

}  // namespace korvane::core

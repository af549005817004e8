#include "core/Maintenance.h"

#include <thread>

#include "core/ServiceCalls.h"
#include "protocols/builtin/BuiltinProtocols.h"

namespace korvane::core {

using device::DeviceEntry;
using protocols::Capabilities;
using protocols::DeviceService;
using protocols::ServiceAccess;

namespace {

// How often a restarting camera's device service is asked whether it answers.
constexpr auto kRestartPoll = std::chrono::milliseconds(250);

MaintenanceOutcome FailedWith(protocols::ServiceError error) {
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

MaintenanceOutcome Done() {
    MaintenanceOutcome outcome;
    outcome.result = MaintenanceResult::Done;
    return outcome;
}

// The camera's device service when its row can do what `can` asks of it; else null.
std::unique_ptr<DeviceService> ServiceFor(const DeviceEntry& camera, const ServiceAccess& access,
                                          bool Capabilities::*can) {
    if (!(builtin::Protocols().CapabilitiesOf(camera.protocol).*can)) return nullptr;
    return DeviceServiceOf(camera, access);
}

}  // namespace

MaintenanceOutcome RestartCamera(const DeviceEntry& camera, const ServiceAccess& access,
                                 std::chrono::milliseconds wait, const std::atomic<bool>* stop) {
    const auto service = ServiceFor(camera, access, &Capabilities::reboot);
    if (!service) return {};
    if (const auto restarted = service->Restart(); !restarted) return FailedWith(restarted.error());

    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool wentSilent = false;
    for (;;) {
        const bool answers = service->Answers();
        if (!answers) wentSilent = true;
        if (answers && wentSilent) return Done();
        if (std::chrono::steady_clock::now() + kRestartPoll > deadline) break;
        if (stop != nullptr && stop->load()) return NotConfirmed("the wait for it was ended");
        std::this_thread::sleep_for(kRestartPoll);
    }
    return NotConfirmed(wentSilent ? "its device service did not answer again within the wait"
                                   : "its device service kept answering throughout the wait, so it did not "
                                     "seem to restart");
}

MaintenanceOutcome SetCameraClock(const DeviceEntry& camera, const ServiceAccess& access,
                                  const std::optional<std::string>& ntpServer) {
    const auto service = ServiceFor(camera, access, &Capabilities::time);
    if (!service) return {};
    const auto set = ntpServer ? service->UseNtpServer(*ntpServer) : service->SetClockToOurs();
    if (!set) return FailedWith(set.error());

    const auto clock = service->ReadClock();
    if (!clock) return FailedWith(clock.error());
    const std::chrono::seconds offset = clock.value().offset;
    if (ntpServer) {
        if (!clock.value().byNtp) return NotConfirmed("its clock is still set by hand, not by NTP");
        const auto servers = service->NtpServers();
        if (!servers) return FailedWith(servers.error());
        bool named = false;
        for (const std::string& server : servers.value()) named = named || server == *ntpServer;
        if (!named) return NotConfirmed("it does not name that NTP server");
    } else {
        if (clock.value().byNtp) return NotConfirmed("its clock is kept by NTP, not by hand");
        if ((offset < std::chrono::seconds(0) ? -offset : offset) > kClockTolerance) {
            auto failed =
                NotConfirmed("its clock reads " + std::to_string(offset.count()) + " s from this computer's");
            failed.offset = offset;
            return failed;
        }
    }
    MaintenanceOutcome outcome = Done();
    outcome.offset = offset;
    return outcome;
}

MaintenanceOutcome ChangeCameraPassword(const DeviceEntry& camera, const ServiceAccess& access,
                                        std::string_view newPassword) {
    const auto service = ServiceFor(camera, access, &Capabilities::password);
    if (!service) return {};
    if (const auto set = service->SetPassword(newPassword); !set) return FailedWith(set.error());

    ServiceAccess next = access;
    next.login.password = util::SecretText(newPassword);
    const auto check = DeviceServiceOf(camera, next);
    const auto information = check->Information();
    if (!information) {
        if (information.error().kind == protocols::ServiceErrorKind::LoginRefused)
            return NotConfirmed("it refused a login with the new password");
        return FailedWith(information.error());
    }
    return Done();
}

}  // namespace korvane::core

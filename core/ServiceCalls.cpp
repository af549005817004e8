#include "core/ServiceCalls.h"

#include "core/AddressInUse.h"
#include "protocols/builtin/BuiltinProtocols.h"

namespace korvane::core {

using device::DeviceEntry;
using device::DeviceRecord;
using device::ReadText;
using protocols::ServiceError;
using protocols::ServiceErrorKind;

namespace {

ServiceError NoService(const DeviceEntry& camera) {
    return {ServiceErrorKind::Unreachable, "the " + std::string(builtin::Protocols().Name(camera.protocol)) +
                                               " camera has no device service"};
}

}  // namespace

protocols::ServiceAccess ServiceAccessOf(const DeviceList& list, const device::Credentials& credentials) {
    return {list.ServiceTransport(), credentials};
}

std::unique_ptr<protocols::DeviceService> DeviceServiceOf(const DeviceEntry& camera,
                                                          const protocols::ServiceAccess& access) {
    const protocols::ProtocolRow* row = builtin::Protocols().ById(camera.protocol);
    if (!row || !row->capabilities.settingsByService || !row->deviceService) return nullptr;
    return row->deviceService(camera, access);
}

protocols::ServiceResult<protocols::DeviceInformation> ServiceInformation(
    const DeviceEntry& camera, const protocols::ServiceAccess& access) {
    const auto service = DeviceServiceOf(camera, access);
    if (!service) return NoService(camera);
    return service->Information();
}

protocols::ServiceResult<DeviceRecord> ServiceSettings(const DeviceEntry& camera,
                                                       const protocols::ServiceAccess& access) {
    const auto service = DeviceServiceOf(camera, access);
    if (!service) return NoService(camera);
    return service->ReadSettings();
}

protocols::ServiceResult<void> RestartByService(const DeviceEntry& camera,
                                                const protocols::ServiceAccess& access) {
    const auto service = DeviceServiceOf(camera, access);
    if (!service) return NoService(camera);
    return service->Restart();
}

ServiceChangeOutcome ChangeByService(DeviceList& list, const DeviceEntry& camera,
                                     const SettingsOverrides& overrides,
                                     const protocols::ServiceAccess& access, bool sendWhenInUse,
                                     bool restart) {
    ServiceChangeOutcome outcome;
    const auto service = DeviceServiceOf(camera, access);
    if (!service) return outcome;
    outcome.camera = camera;
    const auto now = service->ReadSettings();
    if (!now) {
        outcome.result = ServiceChangeResult::Failed;
        outcome.error = now.error();
        return outcome;
    }
    outcome.record = ChangedRecord(now.value(), overrides, device::Credentials{});
    outcome.issues = CheckNetworkSettings(outcome.record, camera.protocol);
    if (!outcome.issues.empty()) {
        outcome.result = ServiceChangeResult::Refused;
        return outcome;
    }
    outcome.holder = HolderOfNewAddress(list, outcome.camera, outcome.record);
    if (outcome.holder && !sendWhenInUse) {
        outcome.result = ServiceChangeResult::AddressInUse;
        return outcome;
    }
    const protocols::ServiceChange set = service->ChangeSettings(outcome.record);
    if (set.error) {
        outcome.result = ServiceChangeResult::Failed;
        outcome.error = set.error;
        outcome.partlySent = set.partlySent;
        return outcome;
    }
    if (set.waitsForRestart) {
        if (!restart) {
            outcome.result = ServiceChangeResult::WaitsForRestart;
            return outcome;
        }
        const auto restarted = service->Restart();
        if (!restarted) {
            outcome.result = ServiceChangeResult::Failed;
            outcome.error = restarted.error();
            outcome.partlySent = true;
            return outcome;
        }
        outcome.restarted = true;
    }
    outcome.result = ServiceChangeResult::Sent;
    list.RefreshDevices();
    return outcome;
}

protocols::ServiceChange SendByService(const DeviceList& list, const DeviceEntry& camera,
                                       const DeviceRecord& wanted, const device::Credentials& credentials) {
    protocols::ServiceChange sent;
    const auto service = DeviceServiceOf(camera, ServiceAccessOf(list, credentials));
    if (!service) {
        sent.error = NoService(camera);
        return sent;
    }
    const auto now = service->ReadSettings();
    if (!now) {
        sent.error = now.error();
        return sent;
    }
    SettingsOverrides overrides;
    overrides.dhcp = device::IsDhcp(wanted);
    overrides.port = device::GetHttpPort(wanted);
    const auto given = [](const char* text) -> std::optional<std::string> {
        const std::string_view value = ReadText(text, 16);
        if (value.empty()) return std::nullopt;
        return std::string(value);
    };
    overrides.ip = given(wanted.ip);
    overrides.mask = given(wanted.mask);
    overrides.gateway = given(wanted.gateway);
    overrides.dns = given(wanted.dns);
    return service->ChangeSettings(ChangedRecord(now.value(), overrides, device::Credentials{}));
}

MatchOutcome MoveByService(DeviceList& list, MatchOutcome planned, const device::Credentials& credentials) {
    MatchOutcome outcome = std::move(planned);
    // The plan's record carries the camera's port and no DNS server: the camera keeps both.
    const protocols::ServiceChange sent = SendByService(list, outcome.camera, outcome.record, credentials);
    if (sent.error) {
        outcome.result = outcome.camera.serviceUrl.empty() ? MatchResult::NoRoute : MatchResult::Failed;
        outcome.serviceError = sent.error;
        outcome.partlySent = sent.partlySent;
        return outcome;
    }
    outcome.result = MatchResult::Sent;
    outcome.waitsForRestart = sent.waitsForRestart;
    if (!outcome.waitsForRestart) list.RefreshDevices();
    return outcome;
}

}  // namespace korvane::core

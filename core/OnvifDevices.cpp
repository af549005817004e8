#include "core/OnvifDevices.h"

#include "core/AddressInUse.h"
#include "platform/LocalAddressTable.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "protocols/onvif/WsDiscovery.h"

namespace korvane::core {

using device::DeviceEntry;
using device::DeviceRecord;
using device::ReadText;
using onvif::OnvifError;
using onvif::OnvifErrorKind;

namespace {

std::optional<onvif::OnvifClient> ClientOf(const DeviceEntry& camera, const OnvifAccess& access) {
    if (camera.protocol != onvif::kProtocolOnvif || camera.serviceUrl.empty()) return std::nullopt;
    return onvif::OnvifClient(camera.serviceUrl, access.credentials, access.transport, access.options);
}

OnvifError NotContactable(const DeviceEntry& camera) {
    if (!camera.serviceRefusal.empty()) {
        return onvif::MakeOnvifError(
            OnvifErrorKind::Unreachable,
            "the camera named no device-service address that may be contacted: " + camera.serviceRefusal);
    }
    return onvif::MakeOnvifError(OnvifErrorKind::Unreachable,
                                 "the camera named no device-service address that may be contacted (only "
                                 "loopback, link-local, host names or addresses off its segment)");
}

std::uint32_t MaskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0u : prefixLength >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefixLength)) - 1u);
}

bool PartlySent(const OnvifError& error) {
    // A refused login stops at the first request; anything later may have left part done.
    return error.kind != OnvifErrorKind::LoginRefused && error.kind != OnvifErrorKind::BasicOnly &&
           error.kind != OnvifErrorKind::DigestWithoutQop;
}

unsigned PrefixOf(std::uint32_t mask) {
    unsigned length = 0;
    while (length < 32 && (mask & (0x80000000u >> length))) ++length;
    return length;
}

}  // namespace

onvif::Result<onvif::DeviceInformation> OnvifInformation(const DeviceEntry& camera,
                                                         const OnvifAccess& access) {
    auto client = ClientOf(camera, access);
    if (!client) return NotContactable(camera);
    return client->GetDeviceInformation();
}

onvif::Result<onvif::NetworkSettings> OnvifSettings(const DeviceEntry& camera, const OnvifAccess& access) {
    auto client = ClientOf(camera, access);
    if (!client) return NotContactable(camera);
    return client->GetNetworkSettings();
}

onvif::Result<void> RestartOnvifCamera(const DeviceEntry& camera, const OnvifAccess& access) {
    auto client = ClientOf(camera, access);
    if (!client) return NotContactable(camera);
    return client->Reboot();
}

DeviceRecord RecordOfSettings(const onvif::NetworkSettings& settings) {
    DeviceRecord record = device::EmptyRecord();
    device::SetDhcp(record, settings.dhcp);
    device::WriteText(record.ip, platform::FormatDottedQuad(settings.address));
    device::WriteText(record.mask, platform::FormatDottedQuad(MaskOf(settings.prefixLength)));
    device::WriteText(record.gateway, platform::FormatDottedQuad(settings.gateway));
    device::WriteText(record.dns, platform::FormatDottedQuad(settings.dns));
    device::SetHttpPort(record, settings.httpPort);
    return record;
}

onvif::NetworkSettings SettingsOfRecord(const DeviceRecord& record, const onvif::NetworkSettings& current) {
    onvif::NetworkSettings settings = current;
    settings.dhcp = device::IsDhcp(record);
    settings.httpPort = device::GetHttpPort(record);
    if (!settings.dhcp) {
        settings.address = platform::InetAddr(ReadText(record.ip));
        settings.prefixLength = PrefixOf(platform::InetAddr(ReadText(record.mask)));
    }
    settings.gateway = platform::ParseDottedQuad(ReadText(record.gateway)).value_or(0);
    settings.dns = platform::ParseDottedQuad(ReadText(record.dns)).value_or(0);
    // A DNS server given by hand is used as given; none keeps what DHCP hands out.
    settings.dnsFromDhcp = settings.dns == 0 && settings.dhcp;
    return settings;
}

OnvifChangeOutcome ChangeOnvifSettings(DeviceList& list, const DeviceEntry& camera,
                                       const core::SettingsOverrides& overrides, const OnvifAccess& access,
                                       bool sendWhenInUse, bool restart) {
    OnvifChangeOutcome outcome;
    if (!builtin::Protocols().CapabilitiesOf(camera.protocol).settingsByService) return outcome;
    outcome.camera = camera;
    auto client = ClientOf(outcome.camera, access);
    if (!client) {
        outcome.result = OnvifChangeResult::Failed;
        outcome.error = NotContactable(outcome.camera);
        return outcome;
    }
    const auto now = client->GetNetworkSettings();
    if (!now) {
        outcome.result = OnvifChangeResult::Failed;
        outcome.error = now.error();
        return outcome;
    }
    outcome.record = core::ChangedRecord(RecordOfSettings(now.value()), overrides, device::Credentials{});
    outcome.issues = core::CheckNetworkSettings(outcome.record, onvif::kProtocolOnvif);
    if (!outcome.issues.empty()) {
        outcome.result = OnvifChangeResult::Refused;
        return outcome;
    }
    outcome.holder = HolderOfNewAddress(list, outcome.camera, outcome.record);
    if (outcome.holder && !sendWhenInUse) {
        outcome.result = OnvifChangeResult::AddressInUse;
        return outcome;
    }
    const auto set = client->SetNetworkSettings(SettingsOfRecord(outcome.record, now.value()));
    if (!set) {
        outcome.result = OnvifChangeResult::Failed;
        outcome.error = set.error();
        outcome.partlySent = PartlySent(set.error());
        return outcome;
    }
    if (set.value().rebootNeeded) {
        if (!restart) {
            outcome.result = OnvifChangeResult::WaitsForRestart;
            return outcome;
        }
        const auto rebooted = client->Reboot();
        if (!rebooted) {
            outcome.result = OnvifChangeResult::Failed;
            outcome.error = rebooted.error();
            outcome.partlySent = true;
            return outcome;
        }
        outcome.restarted = true;
    }
    outcome.result = OnvifChangeResult::Sent;
    list.RefreshDevices();
    return outcome;
}

OnvifSend SendOnvifRecord(const DeviceList& list, const DeviceEntry& camera, const DeviceRecord& wanted,
                          const device::Credentials& credentials) {
    OnvifSend sent;
    OnvifAccess access;
    access.transport = list.OnvifTransport();
    access.credentials = credentials;
    auto client = ClientOf(camera, access);
    if (!client || !access.transport) {
        sent.error = NotContactable(camera);
        return sent;
    }
    const auto now = client->GetNetworkSettings();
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
    const DeviceRecord record =
        ChangedRecord(RecordOfSettings(now.value()), overrides, device::Credentials{});
    const auto set = client->SetNetworkSettings(SettingsOfRecord(record, now.value()));
    if (!set) {
        sent.error = set.error();
        sent.partlySent = PartlySent(set.error());
        return sent;
    }
    sent.waitsForRestart = set.value().rebootNeeded;
    return sent;
}

MatchOutcome MoveOnvifCamera(DeviceList& list, MatchOutcome planned, const device::Credentials& credentials) {
    MatchOutcome outcome = std::move(planned);
    // The plan's record carries the camera's port and no DNS server: the camera keeps both.
    const OnvifSend sent = SendOnvifRecord(list, outcome.camera, outcome.record, credentials);
    if (sent.error) {
        outcome.result = outcome.camera.serviceUrl.empty() ? MatchResult::NoRoute : MatchResult::Failed;
        outcome.onvifError = sent.error;
        outcome.partlySent = sent.partlySent;
        return outcome;
    }
    outcome.result = MatchResult::Sent;
    outcome.waitsForRestart = sent.waitsForRestart;
    if (!outcome.waitsForRestart) list.RefreshDevices();
    return outcome;
}

}  // namespace korvane::core

#include "protocols/onvif/OnvifDeviceService.h"

#include "platform/LocalAddressTable.h"
#include "protocols/onvif/WsDiscovery.h"

namespace korvane::onvif {

using device::DeviceRecord;
using device::ReadText;

namespace {

std::uint32_t MaskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0u : prefixLength >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefixLength)) - 1u);
}

unsigned PrefixOf(std::uint32_t mask) {
    unsigned length = 0;
    while (length < 32 && (mask & (0x80000000u >> length))) ++length;
    return length;
}

}  // namespace

DeviceRecord RecordOfSettings(const NetworkSettings& settings) {
    DeviceRecord record = device::EmptyRecord();
    device::SetDhcp(record, settings.dhcp);
    device::WriteText(record.ip, platform::FormatDottedQuad(settings.address));
    device::WriteText(record.mask, platform::FormatDottedQuad(MaskOf(settings.prefixLength)));
    device::WriteText(record.gateway, platform::FormatDottedQuad(settings.gateway));
    device::WriteText(record.dns, platform::FormatDottedQuad(settings.dns));
    device::SetHttpPort(record, settings.httpPort);
    return record;
}

NetworkSettings SettingsOfRecord(const DeviceRecord& record, const NetworkSettings& current) {
    NetworkSettings settings = current;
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

OnvifDeviceService::OnvifDeviceService(const device::DeviceEntry& camera,
                                       const protocols::ServiceAccess& access, OnvifClientOptions options)
    : m_refusal(camera.serviceRefusal), m_user(access.login.user) {
    if (camera.protocol == kProtocolOnvif && !camera.serviceUrl.empty() && access.transport) {
        m_client.emplace(camera.serviceUrl, access.login, access.transport, std::move(options));
    }
}

OnvifError OnvifDeviceService::NotContactable() const {
    if (!m_refusal.empty()) {
        return MakeOnvifError(
            OnvifErrorKind::Unreachable,
            "the camera named no device-service address that may be contacted: " + m_refusal);
    }
    return MakeOnvifError(OnvifErrorKind::Unreachable,
                          "the camera named no device-service address that may be contacted (only "
                          "loopback, link-local, host names or addresses off its segment)");
}

Result<protocols::DeviceInformation> OnvifDeviceService::Information() {
    if (!m_client) return NotContactable();
    return m_client->GetDeviceInformation();
}

Result<DeviceRecord> OnvifDeviceService::ReadSettings() {
    if (!m_client) return NotContactable();
    auto now = m_client->GetNetworkSettings();
    if (!now) return now.error();
    m_current = now.value();
    return RecordOfSettings(*m_current);
}

protocols::ServiceChange OnvifDeviceService::ChangeSettings(const DeviceRecord& wanted) {
    protocols::ServiceChange change;
    if (!m_current) {
        if (const auto read = ReadSettings(); !read) {
            change.error = read.error();
            return change;
        }
    }
    const auto set = m_client->SetNetworkSettings(SettingsOfRecord(wanted, *m_current));
    if (!set) {
        change.error = set.error();
        change.partlySent = m_client->PartlyTaken();
        return change;
    }
    change.waitsForRestart = set.value().rebootNeeded;
    return change;
}

Result<void> OnvifDeviceService::Restart() {
    if (!m_client) return NotContactable();
    return m_client->Reboot();
}

bool OnvifDeviceService::Answers() {
    // GetSystemDateAndTime needs no login, so a camera that lost our login still counts.
    return m_client && m_client->ReadClock().ok();
}

Result<protocols::ServiceClock> OnvifDeviceService::ReadClock() {
    if (!m_client) return NotContactable();
    const auto clock = m_client->ReadClock();
    if (!clock) return clock.error();
    return protocols::ServiceClock{clock.value().setting.ntp, clock.value().offset};
}

Result<void> OnvifDeviceService::SetClockToOurs() {
    if (!m_client) return NotContactable();
    return m_client->SetClockToOurs();
}

Result<void> OnvifDeviceService::UseNtpServer(std::string_view server) {
    if (!m_client) return NotContactable();
    return m_client->UseNtpServer(server);
}

Result<std::vector<std::string>> OnvifDeviceService::NtpServers() {
    if (!m_client) return NotContactable();
    return m_client->GetNtpServers();
}

Result<void> OnvifDeviceService::SetPassword(std::string_view newPassword) {
    if (!m_client) return NotContactable();
    return m_client->SetPassword(m_user, util::SecretText(newPassword));
}

std::unique_ptr<protocols::DeviceService> MakeOnvifDeviceService(const device::DeviceEntry& camera,
                                                                 const protocols::ServiceAccess& access) {
    return std::make_unique<OnvifDeviceService>(camera, access);
}

}  // namespace korvane::onvif

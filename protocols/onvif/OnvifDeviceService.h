#pragma once

#include <memory>
#include <optional>
#include <string>

#include "device/DeviceRecord.h"
#include "protocols/DeviceService.h"
#include "protocols/onvif/OnvifClient.h"

namespace korvane::onvif {

// The settings as a record's fields (no gateway or DNS: 0.0.0.0), and back: the record's values in
// place of `current`'s, its interface kept.
device::DeviceRecord RecordOfSettings(const NetworkSettings& settings);
NetworkSettings SettingsOfRecord(const device::DeviceRecord& record, const NetworkSettings& current);

// An ONVIF camera's device service (GetDeviceInformation, the network settings' Get and Set
// requests, SystemReboot, the clock's and NTP's requests, GetUsers and SetUser) at the address its ProbeMatch
// named (DeviceEntry::serviceUrl).
class OnvifDeviceService : public protocols::DeviceService {
public:
    OnvifDeviceService(const device::DeviceEntry& camera, const protocols::ServiceAccess& access,
                       OnvifClientOptions options = {});

    Result<protocols::DeviceInformation> Information() override;
    Result<device::DeviceRecord> ReadSettings() override;
    protocols::ServiceChange ChangeSettings(const device::DeviceRecord& wanted) override;
    Result<void> Restart() override;
    bool Answers() override;
    Result<protocols::ServiceClock> ReadClock() override;
    Result<void> SetClockToOurs() override;
    Result<void> UseNtpServer(std::string_view server) override;
    Result<std::vector<std::string>> NtpServers() override;
    Result<void> SetPassword(std::string_view newPassword) override;

private:
    OnvifError NotContactable() const;

    std::string m_refusal;
    std::string m_user;
    std::optional<OnvifClient> m_client;
    // As the last read found them: what a change does not name (the interface) is kept.
    std::optional<NetworkSettings> m_current;
};

std::unique_ptr<protocols::DeviceService> MakeOnvifDeviceService(const device::DeviceEntry& camera,
                                                                 const protocols::ServiceAccess& access);

}  // namespace korvane::onvif

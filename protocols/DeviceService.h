#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/Credentials.h"
#include "device/DeviceRecord.h"
#include "protocols/ServiceError.h"
#include "transport/HttpTransport.h"

namespace korvane::protocols {

// What a camera tells of itself over its device service.
struct DeviceInformation {
    std::string manufacturer;
    std::string model;
    std::string firmwareVersion;
    std::string serialNumber;
    std::string hardwareId;
};

// How a device service is reached: the transport and the login (an empty user: none is tried).
struct ServiceAccess {
    std::shared_ptr<transport::HttpTransport> transport;
    device::Credentials login;
};

// The camera's clock: how it is kept, and its reading minus ours.
struct ServiceClock {
    bool byNtp = false;
    std::chrono::seconds offset{0};
};

struct ServiceChange {
    std::optional<ServiceError> error;
    // The error came after a request that changes something went out: part may have been taken.
    bool partlySent = false;
    // Taken; it holds once the camera restarts.
    bool waitsForRestart = false;
};

// The device service of one listed camera, for a protocol whose settings change goes to the
// camera as requests and answers (Capabilities::settingsByService). Synchronous: each call may
// take several requests of up to the transport's limits, so it runs off the window thread; one
// thread at a time per instance. A camera that named no service address that may be contacted
// gets Unreachable, with the reason, from every call.
class DeviceService {
public:
    virtual ~DeviceService() = default;

    virtual ServiceResult<DeviceInformation> Information() = 0;
    // The settings as a record's fields: the DHCP switch, address, mask, gateway and DNS server
    // (0.0.0.0: none) and the HTTP port; every other field empty.
    virtual ServiceResult<device::DeviceRecord> ReadSettings() = 0;
    // Those fields of `wanted` in place of the camera's (as the last ReadSettings found them, or
    // read now); nothing else is changed, nothing checked, and the camera is not restarted.
    virtual ServiceChange ChangeSettings(const device::DeviceRecord& wanted) = 0;
    virtual ServiceResult<void> Restart() = 0;
    // Whether the device service answers now (without a login where it can): a restart's check.
    virtual bool Answers() = 0;

    // The clock (Capabilities::time). UseNtpServer takes what KindOfNtpServer accepts.
    virtual ServiceResult<ServiceClock> ReadClock() = 0;
    virtual ServiceResult<void> SetClockToOurs() = 0;
    virtual ServiceResult<void> UseNtpServer(std::string_view server) = 0;
    // The NTP servers the camera names, as written.
    virtual ServiceResult<std::vector<std::string>> NtpServers() = 0;
    // The login's user gets `newPassword` (Capabilities::password); its rights stay as they are.
    virtual ServiceResult<void> SetPassword(std::string_view newPassword) = 0;
};

// A registry row's way to the device service of one of its cameras.
using DeviceServiceFactory = std::function<std::unique_ptr<DeviceService>(const device::DeviceEntry& camera,
                                                                          const ServiceAccess& access)>;

}  // namespace korvane::protocols

#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceRecord.h"
#include "protocols/ProtocolRow.h"

// A protocol of the tests whose settings go to each camera's device service, which is kept in
// memory: the core reaches it only through its registry row.
namespace korvane::testproto {

inline constexpr std::int32_t kProtocolTestService = 8;

// The cameras' services, by P2P ID, and what was asked of them.
class TestServices {
public:
    void Add(const std::string& p2pId, const device::DeviceRecord& settings, bool needsRestart,
             const std::string& password = "");
    device::DeviceRecord Settings(const std::string& p2pId) const;
    // "read", "change", "restart", "clock", "ntp <server>", "password", each with the login's user:
    // "change admin".
    std::vector<std::string> Calls() const;
    // The clock's setting as the camera would report it.
    protocols::ServiceClock Clock(const std::string& p2pId) const;
    std::string NtpServer(const std::string& p2pId) const;

    // Used by the row's device services.
    bool Has(const std::string& p2pId) const;
    device::DeviceRecord Read(const std::string& p2pId, const std::string& user);
    bool Change(const std::string& p2pId, const device::DeviceRecord& wanted, const std::string& user);
    void Restart(const std::string& p2pId, const std::string& user);
    // False when `password` is not the camera's (a camera added without one takes any).
    bool LogsIn(const std::string& p2pId, const std::string& password) const;
    void SetClock(const std::string& p2pId, const std::string& user, const std::string& ntpServer);
    void SetPassword(const std::string& p2pId, const std::string& user, const std::string& password);
    // After its next restart the camera does not answer the next `polls` questions whether it does.
    void GoesSilentAtRestart(const std::string& p2pId, int polls);
    bool Answers(const std::string& p2pId);

private:
    struct Camera {
        device::DeviceRecord settings;
        bool needsRestart = false;
        std::string password;
        std::string ntpServer;  // empty: set by hand
        int silentPolls = 0;
        int silentLeft = 0;
    };
    mutable std::mutex m_lock;
    std::map<std::string, Camera> m_cameras;
    std::vector<std::string> m_calls;
};

// The registry row: name "TS", short name "ts", settings by device service, information, restart,
// time and password; no source of its own is ever made in the tests.
protocols::ProtocolRow TestServiceRow(std::shared_ptr<TestServices> services);

// The services as the program's registry has them: added to builtin::Protocols() on first use, once
// for the whole test program, whichever test files it holds.
std::shared_ptr<TestServices> RegisteredTestServices();

}  // namespace korvane::testproto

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
    void Add(const std::string& p2pId, const device::DeviceRecord& settings, bool needsRestart);
    device::DeviceRecord Settings(const std::string& p2pId) const;
    // "read", "change", "restart", each with the login's user: "change admin".
    std::vector<std::string> Calls() const;

    // Used by the row's device services.
    bool Has(const std::string& p2pId) const;
    device::DeviceRecord Read(const std::string& p2pId, const std::string& user);
    bool Change(const std::string& p2pId, const device::DeviceRecord& wanted, const std::string& user);
    void Restart(const std::string& p2pId, const std::string& user);

private:
    struct Camera {
        device::DeviceRecord settings;
        bool needsRestart = false;
    };
    mutable std::mutex m_lock;
    std::map<std::string, Camera> m_cameras;
    std::vector<std::string> m_calls;
};

// The registry row: name "TS", short name "ts", settings by device service, information and
// restart; no source of its own is ever made in the tests.
protocols::ProtocolRow TestServiceRow(std::shared_ptr<TestServices> services);

}  // namespace korvane::testproto

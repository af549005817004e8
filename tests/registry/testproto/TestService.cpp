#include "tests/registry/testproto/TestService.h"

namespace korvane::testproto {

namespace {

class TestService : public protocols::DeviceService {
public:
    TestService(std::shared_ptr<TestServices> services, std::string p2pId, std::string user)
        : m_services(std::move(services)), m_p2pId(std::move(p2pId)), m_user(std::move(user)) {}

    protocols::ServiceResult<protocols::DeviceInformation> Information() override {
        if (!m_services->Has(m_p2pId)) return Gone();
        return protocols::DeviceInformation{"Test Works", "TS-1", "1.0", m_p2pId, "hw"};
    }
    protocols::ServiceResult<device::DeviceRecord> ReadSettings() override {
        if (!m_services->Has(m_p2pId)) return Gone();
        return m_services->Read(m_p2pId, m_user);
    }
    protocols::ServiceChange ChangeSettings(const device::DeviceRecord& wanted) override {
        protocols::ServiceChange change;
        if (!m_services->Has(m_p2pId)) {
            change.error = Gone();
            return change;
        }
        change.waitsForRestart = m_services->Change(m_p2pId, wanted, m_user);
        return change;
    }
    protocols::ServiceResult<void> Restart() override {
        if (!m_services->Has(m_p2pId)) return Gone();
        m_services->Restart(m_p2pId, m_user);
        return {};
    }

private:
    static protocols::ServiceError Gone() {
        return {protocols::ServiceErrorKind::Unreachable, "no such camera"};
    }

    std::shared_ptr<TestServices> m_services;
    std::string m_p2pId;
    std::string m_user;
};

}  // namespace

void TestServices::Add(const std::string& p2pId, const device::DeviceRecord& settings, bool needsRestart) {
    std::lock_guard lock(m_lock);
    m_cameras[p2pId] = {settings, needsRestart};
}

device::DeviceRecord TestServices::Settings(const std::string& p2pId) const {
    std::lock_guard lock(m_lock);
    return m_cameras.at(p2pId).settings;
}

std::vector<std::string> TestServices::Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
}

bool TestServices::Has(const std::string& p2pId) const {
    std::lock_guard lock(m_lock);
    return m_cameras.contains(p2pId);
}

device::DeviceRecord TestServices::Read(const std::string& p2pId, const std::string& user) {
    std::lock_guard lock(m_lock);
    m_calls.push_back("read " + user);
    return m_cameras.at(p2pId).settings;
}

bool TestServices::Change(const std::string& p2pId, const device::DeviceRecord& wanted,
                          const std::string& user) {
    std::lock_guard lock(m_lock);
    m_calls.push_back("change " + user);
    Camera& camera = m_cameras.at(p2pId);
    camera.settings = wanted;
    return camera.needsRestart;
}

void TestServices::Restart(const std::string& p2pId, const std::string& user) {
    std::lock_guard lock(m_lock);
    m_calls.push_back("restart " + user);
    m_cameras.at(p2pId).needsRestart = false;
}

protocols::ProtocolRow TestServiceRow(std::shared_ptr<TestServices> services) {
    protocols::ProtocolRow row;
    row.name = "TS";
    row.shortName = "ts";
    row.id = kProtocolTestService;
    row.kind = [](std::string_view) { return std::string_view("TS"); };
    row.capabilities.settingsByService = true;
    row.capabilities.information = true;
    row.capabilities.reboot = true;
    row.capabilities.dhcp = true;
    row.deviceService = [services](const device::DeviceEntry& camera,
                                   const protocols::ServiceAccess& access) {
        return std::make_unique<TestService>(services, std::string(device::ReadText(camera.record.p2pId)),
                                             access.user);
    };
    return row;
}

}  // namespace korvane::testproto

#include "tests/registry/testproto/TestService.h"

#include "protocols/builtin/BuiltinProtocols.h"

namespace korvane::testproto {

namespace {

class TestService : public protocols::DeviceService {
public:
    TestService(std::shared_ptr<TestServices> services, std::string p2pId, std::string user,
                std::string password)
        : m_services(std::move(services)),
          m_p2pId(std::move(p2pId)),
          m_user(std::move(user)),
          m_password(std::move(password)) {}

    protocols::ServiceResult<protocols::DeviceInformation> Information() override {
        if (!m_services->Has(m_p2pId)) return Gone();
        if (!m_services->LogsIn(m_p2pId, m_password)) return Refused();
        return protocols::DeviceInformation{"Test Works", "TS-1", "1.0", m_p2pId, "hw"};
    }
    protocols::ServiceResult<device::DeviceRecord> ReadSettings() override {
        if (!m_services->Has(m_p2pId)) return Gone();
        if (!m_services->LogsIn(m_p2pId, m_password)) return Refused();
        return m_services->Read(m_p2pId, m_user);
    }
    protocols::ServiceChange ChangeSettings(const device::DeviceRecord& wanted) override {
        protocols::ServiceChange change;
        if (!m_services->Has(m_p2pId)) {
            change.error = Gone();
            return change;
        }
        if (!m_services->LogsIn(m_p2pId, m_password)) {
            change.error = Refused();
            return change;
        }
        change.waitsForRestart = m_services->Change(m_p2pId, wanted, m_user);
        return change;
    }
    protocols::ServiceResult<void> Restart() override {
        if (!m_services->Has(m_p2pId)) return Gone();
        if (!m_services->LogsIn(m_p2pId, m_password)) return Refused();
        m_services->Restart(m_p2pId, m_user);
        return {};
    }
    // Its restart takes no time unless the test says otherwise.
    bool Answers() override { return m_services->Answers(m_p2pId); }
    protocols::ServiceResult<protocols::ServiceClock> ReadClock() override {
        if (!m_services->Has(m_p2pId)) return Gone();
        return m_services->Clock(m_p2pId);
    }
    protocols::ServiceResult<void> SetClockToOurs() override { return SetClock(""); }
    protocols::ServiceResult<void> UseNtpServer(std::string_view server) override {
        return SetClock(std::string(server));
    }
    protocols::ServiceResult<std::vector<std::string>> NtpServers() override {
        if (!m_services->Has(m_p2pId)) return Gone();
        const std::string server = m_services->NtpServer(m_p2pId);
        return server.empty() ? std::vector<std::string>{} : std::vector<std::string>{server};
    }
    protocols::ServiceResult<void> SetPassword(std::string_view newPassword) override {
        if (!m_services->Has(m_p2pId)) return Gone();
        if (!m_services->LogsIn(m_p2pId, m_password)) return Refused();
        m_services->SetPassword(m_p2pId, m_user, std::string(newPassword));
        return {};
    }

private:
    protocols::ServiceResult<void> SetClock(const std::string& ntpServer) {
        if (!m_services->Has(m_p2pId)) return Gone();
        if (!m_services->LogsIn(m_p2pId, m_password)) return Refused();
        m_services->SetClock(m_p2pId, m_user, ntpServer);
        return {};
    }
    static protocols::ServiceError Gone() {
        return {protocols::ServiceErrorKind::Unreachable, "no such camera"};
    }
    // A camera with a password takes its information, settings, restart, clock and password calls
    // only with that one.
    static protocols::ServiceError Refused() {
        return {protocols::ServiceErrorKind::LoginRefused, "wrong password"};
    }

    std::shared_ptr<TestServices> m_services;
    std::string m_p2pId;
    std::string m_user;
    std::string m_password;
};

}  // namespace

void TestServices::Add(const std::string& p2pId, const device::DeviceRecord& settings, bool needsRestart,
                       const std::string& password) {
    std::lock_guard lock(m_lock);
    m_cameras[p2pId] = {settings, needsRestart, password, {}};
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
    Camera& camera = m_cameras.at(p2pId);
    camera.needsRestart = false;
    camera.silentLeft = camera.silentPolls;
}

protocols::ServiceClock TestServices::Clock(const std::string& p2pId) const {
    std::lock_guard lock(m_lock);
    return {!m_cameras.at(p2pId).ntpServer.empty(), std::chrono::seconds(0)};
}

std::string TestServices::NtpServer(const std::string& p2pId) const {
    std::lock_guard lock(m_lock);
    return m_cameras.at(p2pId).ntpServer;
}

bool TestServices::LogsIn(const std::string& p2pId, const std::string& password) const {
    std::lock_guard lock(m_lock);
    const std::string& own = m_cameras.at(p2pId).password;
    return own.empty() || own == password;
}

void TestServices::SetClock(const std::string& p2pId, const std::string& user, const std::string& ntpServer) {
    std::lock_guard lock(m_lock);
    m_calls.push_back((ntpServer.empty() ? "clock " : "ntp " + ntpServer + " ") + user);
    m_cameras.at(p2pId).ntpServer = ntpServer;
}

void TestServices::SetPassword(const std::string& p2pId, const std::string& user,
                               const std::string& password) {
    std::lock_guard lock(m_lock);
    m_calls.push_back("password " + user);
    m_cameras.at(p2pId).password = password;
}

void TestServices::GoesSilentAtRestart(const std::string& p2pId, int polls) {
    std::lock_guard lock(m_lock);
    m_cameras.at(p2pId).silentPolls = polls;
}

bool TestServices::Answers(const std::string& p2pId) {
    std::lock_guard lock(m_lock);
    const auto camera = m_cameras.find(p2pId);
    if (camera == m_cameras.end()) return false;
    if (camera->second.silentLeft == 0) return true;
    --camera->second.silentLeft;
    return false;
}

std::shared_ptr<TestServices> RegisteredTestServices() {
    static const std::shared_ptr<TestServices> services = [] {
        auto made = std::make_shared<TestServices>();
        builtin::Protocols().Add(TestServiceRow(made));
        return made;
    }();
    return services;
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
    row.capabilities.time = true;
    row.capabilities.password = true;
    row.capabilities.dhcp = true;
    row.deviceService = [services](const device::DeviceEntry& camera,
                                   const protocols::ServiceAccess& access) {
        return std::make_unique<TestService>(services, std::string(device::ReadText(camera.record.p2pId)),
                                             access.login.user, std::string(access.login.password.View()));
    };
    return row;
}

}  // namespace korvane::testproto

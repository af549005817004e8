#include "app/cli/CliSession.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "app/cli/InputChecks.h"
#include "devicelist/NameDisplay.h"
#include "devicelist/SettingsCheck.h"
#include "discovery/LocalAddressTable.h"
#include "texts/SecretStore.h"
#include "texts/Settings.h"

namespace korvane::cli {

namespace {

using device::ReadText;

constexpr texts::LanguageIndex kEnglish = 2;

// Standard output carries the table, JSON or CSV; the channels' console messages must not mix in.
devicelist::DeviceListOptions ListOptions() {
    devicelist::DeviceListOptions options;
    options.console = [](const char* line) { std::fprintf(stderr, "%s\n", line); };
    return options;
}

}  // namespace

void Fail(std::ostream& err, const std::string& message) {
    err << "korvane-cli: " << message << '\n';
}

std::string Shown(std::string_view cameraText) {
    return devicelist::ToDisplayText(cameraText);
}

std::filesystem::path IniPath() {
    return texts::SettingsPath(texts::ExecutableDir());
}

std::optional<devicelist::Credentials> StoredCredentials(std::ostream& err) {
    devicelist::Credentials credentials;
    credentials.user = texts::LoadIpMatchUser(IniPath());
    credentials.password = texts::LoadPassword().value_or("");
    std::string error;
    if (!CheckCredential("the stored IP-match password", credentials.password, error)) {
        Fail(err, error + "; store it again with korvane-cli credentials --password-stdin; nothing was sent");
        return std::nullopt;
    }
    return credentials;
}

std::vector<std::string> SettingsReasons(const device::DeviceRecord& record, std::int32_t protocol) {
    std::vector<std::string> reasons;
    for (const devicelist::SettingsIssue& issue : devicelist::CheckNetworkSettings(record, protocol)) {
        reasons.push_back(std::string(devicelist::SettingsFieldName(issue.field)) + ": " +
                          std::string(devicelist::SettingsProblemText(issue.problem)));
    }
    return reasons;
}

bool RefuseUnsafeSettings(const device::DeviceRecord& record, std::int32_t protocol, std::ostream& err) {
    const std::vector<std::string> reasons = SettingsReasons(record, protocol);
    if (reasons.empty()) return true;
    for (const std::string& reason : reasons) Fail(err, "refused: " + reason);
    Fail(err, "nothing was sent");
    return false;
}

Session::Session() : m_list(m_texts, ListOptions()) {
    texts::FillUiTexts(m_texts, kEnglish);
}

Session::~Session() {
    m_list.Close();
}

bool Session::Start(double wait, std::ostream& err) {
    m_list.OpenChannels();
    if (m_list.LocalAddresses().empty()) {
        Fail(err,
             "no usable local IPv4 address: this computer has no address besides 127.0.0.1, so there is no "
             "network segment to search");
        return false;
    }
    m_list.Search();
    Wait(wait);
    return true;
}

void Session::SearchAgain(double wait) {
    m_list.RefreshDevices();
    Wait(wait);
}

void Session::Wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::optional<std::string> Session::LocalAddressOf(const device::DeviceEntry& entry) const {
    if (const auto local = m_list.InterfaceOf(entry)) return discovery::FormatDottedQuad(local->address);
    return std::nullopt;
}

std::vector<ListedCamera> Session::Cameras() const {
    std::vector<ListedCamera> cameras;
    const std::vector<devicelist::DeviceRow> rows = m_list.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        cameras.push_back({i, rows[i], LocalAddressOf(rows[i].entry), std::nullopt});
    }
    return cameras;
}

std::vector<ListedCamera> Session::AllCameras() const {
    std::vector<ListedCamera> cameras;
    const std::vector<devicelist::DeviceRow> rows = m_list.Identities();
    std::map<std::string_view, int> perAddress;
    for (const devicelist::DeviceRow& row : rows) ++perAddress[ReadText(row.entry.record.ip)];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool conflict = perAddress[ReadText(rows[i].entry.record.ip)] > 1;
        cameras.push_back({i, rows[i], LocalAddressOf(rows[i].entry), conflict});
    }
    return cameras;
}

std::string Differences(const device::DeviceRecord& sent, const device::DeviceEntry& answered) {
    const device::DeviceRecord& now = answered.record;
    std::string differing;
    const auto compare = [&](const char* field, std::string_view a, std::string_view b) {
        if (a != b) differing += std::string(differing.empty() ? "" : ", ") + field;
    };
    const bool dh = answered.protocol == device::kProtocolDh;
    if (!device::IsDhcp(sent)) {
        compare("ip", ReadText(sent.ip), ReadText(now.ip));
        compare("mask", ReadText(sent.mask), ReadText(now.mask));
        compare("gateway", ReadText(sent.gateway), ReadText(now.gateway));
        compare("dns", ReadText(sent.dns), ReadText(now.dns));
    }
    compare("httpPort", std::to_string(device::GetHttpPort(sent)), std::to_string(device::GetHttpPort(now)));
    // An MO_I reply does not carry the switch.
    if (dh) compare("dhcp", device::IsDhcp(sent) ? "on" : "off", device::IsDhcp(now) ? "on" : "off");
    return differing;
}

bool SameIdentity(const device::DeviceEntry& a, const device::DeviceEntry& b) {
    if (a.protocol != b.protocol) return false;
    const std::string_view id = ReadText(a.record.p2pId);
    if (id != ReadText(b.record.p2pId)) return false;
    return !id.empty() || ReadText(a.record.ip) == ReadText(b.record.ip);
}

}  // namespace korvane::cli

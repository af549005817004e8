#include "app/cli/CliSession.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "app/cli/EnglishTexts.h"
#include "app/cli/InputChecks.h"
#include "device/Identity.h"
#include "platform/LocalAddressTable.h"
#include "settings/Settings.h"
#include "texts/AddedTexts.h"
#include "transport/SearchChannel.h"
#include "util/NameDisplay.h"

namespace korvane::cli {

namespace {

using device::ReadText;

constexpr texts::LanguageIndex kEnglish = 2;

std::shared_ptr<const platform::NeighbourProbe>& ReplacedProbe() {
    static std::shared_ptr<const platform::NeighbourProbe> probe;
    return probe;
}

// Standard output carries the table, JSON or CSV; the channels' console messages must not mix in.
core::DeviceListOptions ListOptions(std::uint16_t searchPortBase, protocols::ProtocolSet protocols) {
    core::DeviceListOptions options;
    options.searchPortBase = searchPortBase;
    options.protocols = protocols;
    options.console = [](const char* line) { std::fprintf(stderr, "%s\n", line); };
    if (ReplacedProbe()) options.neighbourProbe = ReplacedProbe();
    return options;
}

}  // namespace

void UseNeighbourProbe(std::shared_ptr<const platform::NeighbourProbe> probe) {
    ReplacedProbe() = std::move(probe);
}

void Fail(std::ostream& err, const std::string& message) {
    err << "korvane-cli: " << message << '\n';
}

std::string Shown(std::string_view cameraText) {
    return util::ToDisplayText(cameraText);
}

std::filesystem::path IniPath() {
    return settings::SettingsPath(settings::ExecutableDir());
}

std::optional<device::Credentials> CommandLogin(core::GivenLogin given, core::LoginFallback fallback,
                                                std::ostream& err) {
    const bool stored = !given.password && fallback == core::LoginFallback::Stored;
    device::Credentials login =
        core::ChooseLogin(std::move(given), fallback, core::SystemLoginStore(IniPath()));
    const core::LoginCheck check = core::CheckPassword(login.password.View(), core::AnyProtocolLimits());
    if (stored && !check.Fits()) {
        Fail(err, LoginCheckText("the stored IP-match password", check) +
                      "; store it again with korvane-cli credentials --password-stdin; nothing was sent");
        return std::nullopt;
    }
    return login;
}

std::string ShownCell(std::string_view cell) {
    return util::ToShortDisplayText(cell);
}

void PrintRefusals(std::ostream& err, const std::vector<std::string>& reasons) {
    // With 25 reasons, 20 are written and the tail reads "and 5 more reasons"; with exactly 20
    // there is no tail.
    for (std::size_t i = 0; i < reasons.size() && i < kShownReasons; ++i) Fail(err, "refused: " + reasons[i]);
    if (reasons.size() > kShownReasons) {
        const std::size_t more = reasons.size() - kShownReasons;
        Fail(err, "and " + std::to_string(more) + (more == 1 ? " more reason" : " more reasons"));
    }
}

std::string SettingsReason(const core::SettingsIssue& issue) {
    return std::string(SettingsFieldName(issue.field)) + ": " +
           std::string(SettingsProblemText(issue.problem));
}

std::vector<std::string> SettingsReasons(const std::vector<core::SettingsIssue>& issues) {
    std::vector<std::string> reasons;
    for (const core::SettingsIssue& issue : issues) reasons.push_back(SettingsReason(issue));
    return reasons;
}

void RefuseUnsafeSettings(const std::vector<core::SettingsIssue>& issues, std::ostream& err) {
    PrintRefusals(err, SettingsReasons(issues));
    Fail(err, "nothing was sent");
}

void PrintPassedOver(std::ostream& err, const std::vector<platform::AddressHolder>& holders) {
    for (const platform::AddressHolder& holder : holders) {
        err << "korvane-cli: passed over " << platform::FormatDottedQuad(holder.address) << ", in use by "
            << holder.linkAddress << '\n';
    }
}

std::string SearchPortBaseMessage(const core::SearchPortBase& choice) {
    return texts::SearchPortBaseMessage(
        kEnglish,
        choice.origin == core::PortBaseOrigin::CommandLine ? "--search-port" : "sys.ini [SEARCH] PORT",
        choice.given, transport::kSearchPortSpan);
}

std::string FieldNames(const std::vector<core::NetworkField>& fields) {
    std::string names;
    for (core::NetworkField field : fields) {
        names += (names.empty() ? "" : ", ") + std::string(NetworkFieldName(field));
    }
    return names;
}

Session::Session(std::uint16_t searchPortBase, protocols::ProtocolSet protocols)
    : m_searchPortBase(searchPortBase), m_list(m_texts, ListOptions(searchPortBase, protocols)) {
    texts::FillUiTexts(m_texts, kEnglish);
}

Session::~Session() {
    // Closing here, before any member is destroyed, means the text table still exists while the
    // list shuts down.
    m_list.Close();
}

bool Session::Start(double wait, std::ostream& err) {
    m_list.OpenChannels();
    // The addresses are read only after OpenChannels. On false no search has been sent, and the
    // channels stay open until the destructor closes them.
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

void Session::StartAnyway(double wait) {
    m_list.OpenChannels();
    m_list.Search();
    Wait(wait);
}

void Session::Wait(double seconds) {
    // Blocks the calling thread for the full time, even if cameras answer early; fractions count,
    // so 0.5 is half a second.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::chrono::milliseconds Session::Milliseconds(double seconds) {
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

ListedCamera Session::Listed(std::size_t index, const core::DeviceRow& row) const {
    return {index, row, LocalAddressOf(row.entry), std::nullopt, std::nullopt, {}};
}

std::optional<std::string> Session::LocalAddressOf(const device::DeviceEntry& entry) const {
    if (const auto local = m_list.InterfaceOf(entry)) return platform::FormatDottedQuad(local->address);
    return std::nullopt;
}

std::vector<ListedCamera> Session::Cameras() const {
    return Listed(m_list.Rows(), false);
}

std::vector<ListedCamera> Session::AllCameras() const {
    return Listed(m_list.Identities(), true);
}

// The rows are moved into the cameras, and the identities read only while they are compared: at
// the row cap every copy of the list counts.
std::vector<ListedCamera> Session::Listed(std::vector<core::DeviceRow> rows, bool identities) const {
    const std::map<std::string, std::string> macs = m_list.KnownLinkAddresses(rows);
    std::vector<std::vector<std::string>> shared =
        identities ? core::SharedWith(rows, rows) : core::SharedWith(rows, m_list.Identities());
    std::vector<ListedCamera> cameras;
    cameras.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ListedCamera camera;
        camera.row = i;
        camera.localAddress = LocalAddressOf(rows[i].entry);
        if (const auto mac = macs.find(device::IdentityKey(rows[i].entry)); mac != macs.end())
            camera.mac = mac->second;
        camera.sharedWith = std::move(shared[i]);
        camera.columns = std::move(rows[i]);
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

}  // namespace korvane::cli

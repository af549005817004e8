#include "window/WindowModel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

#include "core/LoginPolicy.h"
#include "core/Provisioning.h"
#include "core/SearchPortBase.h"
#include "device/Identity.h"
#include "platform/DesktopActions.h"
#include "platform/LocalAddressTable.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "texts/MaintenanceTexts.h"
#include "texts/SharedAddressTexts.h"
#include "transport/SearchChannel.h"
#include "util/NameDisplay.h"
#include "window/CoreWork.h"

namespace korvane::window {

namespace {

// The dialog's record as a window task keeps it: the password stays in the login's wiped memory
// and is written into a record only for the send.
device::DeviceRecord WithoutPassword(device::DeviceRecord record) {
    device::WipePassword(record);
    return record;
}

device::Credentials LoginOf(const device::DeviceRecord& record) {
    return {std::string(device::ReadText(record.user)), device::ReadText(record.password)};
}

// A camera whose settings go through its device service, not a datagram.
bool ByService(std::int32_t protocol) {
    return builtin::Protocols().CapabilitiesOf(protocol).settingsByService;
}

MessageTitle TitleOf(MaintenanceJob job) {
    switch (job) {
        case MaintenanceJob::Restart:
            return MessageTitle::Restart;
        case MaintenanceJob::SetClock:
            return MessageTitle::SetClock;
        case MaintenanceJob::ChangePassword:
            break;
    }
    return MessageTitle::ChangePassword;
}

// A refusal that another login may get past; after part of a change went, the person has to
// look first.
bool AnotherLoginMayHelp(const protocols::ServiceError& error, bool partlySent) {
    return error.kind == protocols::ServiceErrorKind::LoginRefused && !partlySent;
}

std::string AddressOf(const device::DeviceEntry& camera) {
    return std::string(device::ReadText(camera.record.ip));
}

}  // namespace

// What work off the window thread shares with the window, and which outlives it while such work
// still runs: the device list and the text table it reads.
struct WindowModel::Core {
    texts::UiTextTable texts{};
    // Declared after the table it reads, so that it goes first.
    std::unique_ptr<core::DeviceList> devices;
    // A drawing of new rows is posted and not yet run.
    std::atomic<bool> drawPending{false};
    // The window has closed: a restart's watch ends instead of keeping the program alive.
    std::atomic<bool> closed{false};
};

template <class Work, class Done>
void WindowModel::Run(TaskRunner::Order order, MessageTitle title, Work work, Done done,
                      std::function<void()> cleanUp) {
    m_tasks.Run(order, std::move(work), std::move(done),
                [this, title, cleanUp = std::move(cleanUp)](const TaskFailure& failure) {
                    if (cleanUp) cleanUp();
                    ShowTaskFailure(failure, title);
                });
}

WindowModel::WindowModel(WindowModelOptions options, TaskRunner& tasks, WindowView& view)
    : m_options(std::move(options)), m_tasks(tasks), m_view(view) {
    if (m_options.settingsPath.empty())
        m_options.settingsPath = settings::SettingsPath(settings::ExecutableDir());
    if (!m_options.runCommand) m_options.runCommand = platform::RunCommand;
    if (!m_options.openUrl)
        m_options.openUrl = [run = m_options.runCommand](const std::string& url) {
            return platform::OpenUrl(url, run);
        };
    if (!m_options.ipMatchCredentials)
        m_options.ipMatchCredentials = [path = m_options.settingsPath] {
            return StoredIpMatchCredentials(path);
        };
    if (!m_options.secretStoreAvailable)
        m_options.secretStoreAvailable = [] { return settings::SecretServiceAvailable(); };
    if (!m_options.keepCredentials)
        m_options.keepCredentials = [path = m_options.settingsPath](const device::Credentials& login) {
            return KeepIpMatchCredentials(path, login);
        };
    m_options.deviceListOptions.searchInBackground = true;
    // Fixed search ports, for a firewall rule that names them; a base that does not fit draws them
    // and is said once the window is up.
    if (m_options.deviceListOptions.searchPortBase == 0) {
        m_searchPortBase = core::CheckSearchPortBase(std::nullopt, m_options.settingsPath);
        m_options.deviceListOptions.searchPortBase = m_searchPortBase.base;
    }
    m_core = std::make_shared<Core>();
    m_core->devices = std::make_unique<core::DeviceList>(m_core->texts, m_options.deviceListOptions);
    m_language = settings::LoadLanguageSetting(m_options.settingsPath);
    texts::FillUiTexts(m_core->texts, m_language);
}

WindowModel::~WindowModel() {
    Close(std::chrono::milliseconds(0));
}

void WindowModel::Start() {
    if (m_started || m_closed) return;
    m_started = true;
    StartCredentialsRead();
    if (m_searchPortBase.result == core::PortBaseResult::DoesNotFit) {
        Message message;
        message.kind = Message::Kind::SearchPortBase;
        message.searchPortBase = m_searchPortBase.given;
        m_view.ShowMessage(message);
    }
    // Receiver threads call this; the core outlives them, and the poster drops what arrives once
    // the window has closed.
    m_core->devices->SetRowsAddedNotifier([core = m_core.get(), post = m_tasks.Poster(), this] {
        if (!core->drawPending.exchange(true)) post([this] { DrawNewRows(); });
    });
    // Opening the channels starts the capture helper, which may take seconds to answer.
    m_view.SearchRequested();
    SetStatus({Status::Kind::Searching});
    Run(
        TaskRunner::Order::InOrder, MessageTitle::Window,
        [devices = SharedDevices()] { OpenChannelsAndSearch(*devices); }, [this] { OnListRebuilt(); },
        [this] { OnListRebuilt(); });
}

void WindowModel::Close(std::chrono::milliseconds wait) {
    if (m_closed) return;
    m_closed = true;
    m_core->closed.store(true);
    m_afterCredentials = nullptr;
    m_credentials.reset();
    m_cameraLogins.clear();
    EndServiceRead();
    m_rows.Clear();
    m_selection.clear();
    // Pending results are dropped; the channels close after the channel work under way, which is
    // given a moment and otherwise left to end on its own, holding the core until then.
    m_tasks.Close(wait, [core = m_core] { core->devices->Close(); });
}

void WindowModel::SetSelection(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_selection = std::move(rows);
}

int WindowModel::SelectedRow() const {
    return m_selection.empty() ? -1 : m_selection.front();
}

const core::DeviceRow* WindowModel::SelectedShown() const {
    return m_rows.Row(SelectedRow());
}

std::optional<CameraIdentity> WindowModel::IdentityOfRow(int row) const {
    const core::DeviceRow* shown = m_rows.Row(row);
    if (shown == nullptr) return std::nullopt;
    return IdentityOf(*shown, m_rows.Generation(), row);
}

CommandState WindowModel::State(Command command) const {
    const core::DeviceRow* shown = SelectedShown();
    switch (command) {
        case Command::IpMatch:
            if (shown == nullptr) return CommandState::Unavailable;
            return MatchBusy() ? CommandState::Busy : CommandState::Ready;
        case Command::BasicInfo:
        case Command::NetworkSettings:
            if (shown == nullptr) return CommandState::Unavailable;
            if (ByService(shown->entry.protocol) && m_onvifReading) return CommandState::Busy;
            return CommandState::Ready;
        case Command::OpenWebPage:
            if (shown == nullptr || !platform::ParseDottedQuad(device::ReadText(shown->entry.record.ip)))
                return CommandState::Unavailable;
            return CommandState::Ready;
        case Command::MatchAll:
            if (m_rows.Count() == 0) return CommandState::Unavailable;
            return MatchBusy() ? CommandState::Busy : CommandState::Ready;
        case Command::AssignAddresses:
            if (shown == nullptr) return CommandState::Unavailable;
            return m_assignBusy ? CommandState::Busy : CommandState::Ready;
        case Command::Refresh:
        case Command::ClearArpCache:
        case Command::About:
        case Command::Credentials:
            break;
        case Command::Restart:
        case Command::SetClock:
        case Command::ChangePassword:
            if (m_selection.empty() || shown == nullptr || FirstUnable(*JobOf(command)))
                return CommandState::Unavailable;
            return m_maintaining ? CommandState::Busy : CommandState::Ready;
    }
    return CommandState::Ready;
}

void WindowModel::Execute(Command command) {
    if (m_closed || State(command) != CommandState::Ready) return;
    switch (command) {
        case Command::Refresh:
            Refresh();
            break;
        case Command::IpMatch:
            IpMatch();
            break;
        case Command::BasicInfo:
            BasicInfo();
            break;
        case Command::NetworkSettings:
            NetworkSettings();
            break;
        case Command::OpenWebPage:
            OpenWebPage();
            break;
        case Command::ClearArpCache:
            ClearArpCache();
            break;
        case Command::About:
            m_view.ShowAbout();
            break;
        case Command::MatchAll:
            MatchAll();
            break;
        case Command::Restart:
        case Command::SetClock:
        case Command::ChangePassword:
            Maintain(*JobOf(command));
            break;
        case Command::Credentials:
            EnterCredentials();
            break;
        case Command::AssignAddresses:
            OpenBatchAddressing();
            break;
    }
}

void WindowModel::ChangeLanguage(texts::LanguageIndex language) {
    if (m_closed) return;
    m_language = language;
    m_core->devices->RefillTexts(m_language);
    m_view.TextsChanged();
    Refresh();
    settings::SaveLanguageSetting(m_options.settingsPath, m_language);
}

void WindowModel::DrawNewRows() {
    m_core->drawPending.store(false);
    if (m_closed) return;
    const std::uint64_t generation = m_rows.Generation();
    m_rows.Update(m_core->devices->CamerasSince(generation, m_rows.Count()));
    // A new generation's rows are other cameras: what was chosen among the old ones is gone.
    if (m_rows.Generation() != generation) m_selection.clear();
    if (m_rows.Count() > 0) m_view.RowsArrived();
    if (m_rows.SharingGrew()) m_view.ArrangementChanged();
    if (m_status.kind == Status::Kind::Searching && m_status.count != m_rows.Count()) {
        Status searching{Status::Kind::Searching};
        searching.count = m_rows.Count();
        SetStatus(std::move(searching));
    }
}

void WindowModel::SearchSettled() {
    if (m_closed || m_status.kind != Status::Kind::Searching) return;
    Status found{Status::Kind::Found};
    found.count = m_rows.Count();
    SetStatus(std::move(found));
    ReadLinkAddresses();
}

void WindowModel::ReadLinkAddresses() {
    std::vector<core::DeviceRow> rows;
    for (int row = 0; row < static_cast<int>(m_rows.Count()); ++row) rows.push_back(*m_rows.Row(row));
    if (rows.empty()) return;
    // A column left empty needs no message: nothing was asked for.
    m_tasks.Run(
        TaskRunner::Order::SideBySide,
        [devices = SharedDevices(), rows = std::move(rows)] { return devices->KnownLinkAddresses(rows); },
        [this](const std::map<std::string, std::string>& known) {
            bool changed = false;
            for (const auto& [key, mac] : known) {
                std::string& cell = m_facts[key].mac;
                changed = changed || cell != mac;
                cell = mac;
            }
            if (changed) m_view.ArrangementChanged();
        },
        [](const TaskFailure&) {});
}

std::string WindowModel::Cell(int row, ListColumn column) const {
    const core::DeviceRow* shown = m_rows.Row(row);
    if (shown == nullptr) return {};
    if (column == ListColumn::Assignment) {
        const BatchCameraStatus* status = m_batch.Of(device::IdentityKey(shown->entry));
        return status == nullptr ? std::string() : BatchCameraText(*status, m_language);
    }
    return CellText(*shown, FactsOf(row), column, m_rows.SharingAddress(row));
}

std::string WindowModel::RowToolTip(int row) const {
    const std::size_t sharing = m_rows.SharingAddress(row);
    if (sharing == 0) return {};
    return texts::SharedAddressToolTip(
        m_language, sharing, util::ToDisplayText(device::ReadText(m_rows.Row(row)->entry.record.ip)));
}

std::size_t WindowModel::CamerasToMatch() const {
    std::vector<core::DeviceRow> shown;
    shown.reserve(m_rows.Count());
    for (int row = 0; row < static_cast<int>(m_rows.Count()); ++row) shown.push_back(*m_rows.Row(row));
    return core::CamerasToMove(shown).size();
}

const CameraFacts* WindowModel::FactsOf(int row) const {
    const core::DeviceRow* shown = m_rows.Row(row);
    if (shown == nullptr || m_facts.empty()) return nullptr;
    const auto known = m_facts.find(device::IdentityKey(shown->entry));
    return known == m_facts.end() ? nullptr : &known->second;
}

void WindowModel::SortBy(std::optional<ListColumn> column, bool ascending) {
    m_sortColumn = column;
    m_sortAscending = ascending;
    m_view.ArrangementChanged();
}

void WindowModel::SetFilter(std::string filter) {
    if (filter == m_filter) return;
    m_filter = std::move(filter);
    m_view.ArrangementChanged();
}

bool WindowModel::RowBefore(int a, int b, ListColumn column) const {
    const core::DeviceRow* ra = m_rows.Row(a);
    const core::DeviceRow* rb = m_rows.Row(b);
    if (ra == nullptr || rb == nullptr) return false;
    if (column == ListColumn::Assignment) return Cell(a, column) < Cell(b, column);
    return CompareCells(*ra, FactsOf(a), *rb, FactsOf(b), column, m_rows.SharingAddress(a),
                        m_rows.SharingAddress(b)) < 0;
}

bool WindowModel::RowShown(int row) const {
    const core::DeviceRow* shown = m_rows.Row(row);
    return shown != nullptr && RowMatches(*shown, FactsOf(row), m_filter, m_rows.SharingAddress(row));
}

std::vector<int> WindowModel::ArrangedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < static_cast<int>(m_rows.Count()); ++row) {
        if (RowShown(row)) rows.push_back(row);
    }
    if (m_sortColumn) {
        const ListColumn column = *m_sortColumn;
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return m_sortAscending ? RowBefore(a, b, column) : RowBefore(b, a, column);
        });
    }
    return rows;
}

void WindowModel::ExportList(ExportFormat format, std::filesystem::path path) {
    if (m_closed) return;
    std::vector<int> numbers = ArrangedRows();
    std::vector<core::DeviceRow> rows;
    for (const int row : numbers) rows.push_back(*m_rows.Row(row));
    const std::string shownPath = path.filename().string();
    Run(
        TaskRunner::Order::SideBySide, MessageTitle::Window,
        [devices = SharedDevices(), rows = std::move(rows), numbers, format, path = std::move(path)] {
            return ExportRowsWork(*devices, rows, numbers, format, path);
        },
        [this, count = numbers.size(), shownPath](bool written) {
            Status status{written ? Status::Kind::Exported : Status::Kind::ExportFailed};
            status.count = count;
            status.address = shownPath;
            SetStatus(std::move(status));
        });
}

void WindowModel::NoteCopied(std::size_t rows) {
    Status copied{Status::Kind::Copied};
    copied.count = rows;
    SetStatus(std::move(copied));
}

void WindowModel::SetStatus(Status status) {
    m_status = std::move(status);
    m_view.StatusChanged();
}

void WindowModel::OnListRebuilt() {
    m_view.SearchStarted();
    DrawNewRows();
}

void WindowModel::Refresh() {
    m_rows.ClearUntilNextGeneration();
    m_selection.clear();
    m_view.SearchRequested();
    SetStatus({Status::Kind::Searching});
    Run(
        TaskRunner::Order::InOrder, MessageTitle::Window,
        [devices = SharedDevices()] { RefreshList(*devices); }, [this] { OnListRebuilt(); },
        [this] { OnListRebuilt(); });
}

void WindowModel::IpMatch() {
    const std::optional<CameraIdentity> camera = IdentityOfRow(SelectedRow());
    if (!camera) return;
    // A camera already in a subnet of ours, at an address of its own, is sent nothing, so it needs
    // no password.
    const bool sentNothing =
        SelectedShown()->entry.sameSubnet == 1 && m_rows.SharingAddress(SelectedRow()) == 0;
    if (sentNothing || m_credentials) {
        MatchCamera(*camera, LoginFor(KeyOf(*camera)));
        return;
    }
    // The password store may take seconds: the match waits for it, then finds its camera again.
    m_pendingMatch = camera;
    m_view.BusyChanged();
    StartCredentialsRead();
}

void WindowModel::MatchCamera(const CameraIdentity& camera, const device::Credentials& credentials) {
    if (m_matchBusy) return;
    m_matchBusy = true;
    m_view.BusyChanged();
    Status matching{Status::Kind::Matching};
    matching.address = camera.ip;
    SetStatus(std::move(matching));
    const auto idle = [this] {
        m_matchBusy = false;
        m_view.BusyChanged();
    };
    // Asking the segment which host numbers are taken takes seconds; the request leaves once the
    // answer is there, on the camera's row as the list has it by then.
    Run(
        TaskRunner::Order::InOrder, MessageTitle::IpMatch,
        [devices = SharedDevices(), camera, credentials] {
            return MatchCameraWork(*devices, camera, credentials);
        },
        [this, idle, camera, credentials](const MatchDone& done) {
            idle();
            // The list first: what follows may ask the person.
            if (done.found) OnListRebuilt();
            OnMatchDone(done, camera, credentials);
        },
        [this, idle] {
            idle();
            OnListRebuilt();
        });
}

void WindowModel::OnMatchDone(const MatchDone& done, const CameraIdentity& camera,
                              const device::Credentials& login) {
    const auto retry = [this, camera](const device::Credentials& entered) { MatchCamera(camera, entered); };
    if (done.result == core::MatchResult::Failed && done.serviceError) {
        if (AnotherLoginMayHelp(*done.serviceError, done.partlySent)) {
            AskLogin(CredentialsRequest::Reason::LoginRefused, KeyOf(camera), done.from, login.user, retry);
            return;
        }
        ShowServiceFailure(*done.serviceError, done.partlySent, MessageTitle::IpMatch);
        return;
    }
    SetStatus(StatusOfMatch(done));
    if (m_status.kind != Status::Kind::NotTaken) return;
    Question question;
    question.kind = Question::Kind::NotTakenPassword;
    question.address = done.from;
    m_view.Ask(question, [this, camera, retry, address = done.from, user = login.user](bool enter) {
        if (enter && !m_closed)
            AskLogin(CredentialsRequest::Reason::NotTaken, KeyOf(camera), address, user, retry);
    });
}

void WindowModel::MatchAll() {
    const std::size_t count = CamerasToMatch();
    if (count == 0) {
        SetStatus({Status::Kind::NothingToMove});
        return;
    }
    Question question;
    question.kind = Question::Kind::MatchAll;
    question.count = count;
    m_view.Ask(question, [this, count](bool yes) {
        if (!yes || m_closed || MatchBusy()) return;
        // The password store may take seconds; the moves start once it has answered.
        m_matchBusy = true;
        m_view.BusyChanged();
        Status moving{Status::Kind::MatchingAll};
        moving.count = count;
        SetStatus(std::move(moving));
        WithCredentials([this] { RunMatchAll(); });
    });
}

void WindowModel::RunMatchAll() {
    const auto idle = [this] {
        m_matchBusy = false;
        m_view.BusyChanged();
    };
    Run(
        TaskRunner::Order::InOrder, MessageTitle::IpMatch,
        [devices = SharedDevices(), credentials = IpMatchLogin()] {
            return MatchAllWork(*devices, credentials);
        },
        [this, idle](const MatchAllDone& done) {
            idle();
            SetStatus(StatusOfMatchAll(done));
            OnListRebuilt();
        },
        [this, idle] {
            idle();
            OnListRebuilt();
        });
}

void WindowModel::StartCredentialsRead() {
    if (m_readingCredentials || m_credentials) return;
    m_readingCredentials = true;
    Run(
        TaskRunner::Order::SideBySide, MessageTitle::IpMatch,
        [read = m_options.ipMatchCredentials, answers = m_options.secretStoreAvailable] {
            CredentialsReading reading;
            try {
                reading.storeAnswers = answers();
                reading.credentials = read();
            } catch (const std::exception&) {
                reading.credentials.reset();  // read again when it is next needed
            }
            return reading;
        },
        [this](const CredentialsReading& read) { OnCredentialsRead(read); },
        [this] { OnCredentialsRead({}); });
}

void WindowModel::OnCredentialsRead(const CredentialsReading& read) {
    m_readingCredentials = false;
    if (read.credentials || !m_keeper)
        m_keeper = read.storeAnswers ? CredentialsKeeper::Keyring : CredentialsKeeper::Session;
    if (!m_credentialsGiven) m_credentials = read.credentials;
    if (auto then = std::exchange(m_afterCredentials, nullptr)) then();
    std::optional<CameraIdentity> pending = std::exchange(m_pendingMatch, std::nullopt);
    if (pending && m_credentials) {
        MatchCamera(*pending, LoginFor(KeyOf(*pending)));
        return;
    }
    if (pending) m_view.BusyChanged();
}

device::Credentials WindowModel::IpMatchLogin() const {
    if (m_credentials) return *m_credentials;
    return core::ChooseLogin({}, core::LoginFallback::Defaults, {});
}

device::Credentials WindowModel::LoginFor(const std::string& key) const {
    const auto own = m_cameraLogins.find(key);
    return own != m_cameraLogins.end() ? own->second : IpMatchLogin();
}

device::Credentials WindowModel::LoginOfCameras(const std::vector<device::DeviceEntry>& cameras) const {
    // A login entered for one camera is that camera's; several share the common one.
    if (cameras.size() == 1) return LoginFor(device::IdentityKey(cameras.front()));
    return IpMatchLogin();
}

std::string WindowModel::KeyOf(const CameraIdentity& camera) const {
    const core::DeviceRow* shown = m_rows.Row(camera.row);
    if (shown != nullptr && camera.generation == m_rows.Generation())
        return device::IdentityKey(shown->entry);
    return device::IdentityKey(camera.protocol, camera.p2pId, camera.ip);
}

void WindowModel::EnterCredentials() {
    CredentialsRequest request;
    request.reason = CredentialsRequest::Reason::Menu;
    request.user = IpMatchLogin().user;
    request.keeper = Keeper();
    m_view.AskCredentials(request, [this](std::optional<CredentialsEntered> entered) {
        if (entered && !m_closed) KeepForAllCameras(entered->login, true);
    });
}

void WindowModel::KeepForAllCameras(const device::Credentials& login, bool say) {
    // In use at once; the store is asked off the window thread and only says where it ends up.
    m_credentials = login;
    m_credentialsGiven = true;
    m_cameraLogins.clear();
    m_tasks.Run(
        TaskRunner::Order::SideBySide,
        [answers = m_options.secretStoreAvailable, keep = m_options.keepCredentials, login] {
            try {
                return answers() && keep(login);
            } catch (const std::exception&) {
                return false;
            }
        },
        [this, say](bool kept) {
            m_keeper = kept ? CredentialsKeeper::Keyring : CredentialsKeeper::Session;
            if (say)
                SetStatus({kept ? Status::Kind::CredentialsInKeyring : Status::Kind::CredentialsForSession});
        },
        [this, say](const TaskFailure&) {
            if (say) SetStatus({Status::Kind::CredentialsForSession});
        });
}

void WindowModel::AskLogin(CredentialsRequest::Reason reason, const std::string& key,
                           const std::string& address, const std::string& user,
                           std::function<void(const device::Credentials&)> retry) {
    CredentialsRequest request;
    request.reason = reason;
    request.camera = address;
    request.user = user;
    request.keeper = Keeper();
    m_view.AskCredentials(
        request, [this, key, address, retry = std::move(retry)](std::optional<CredentialsEntered> entered) {
            if (m_closed) return;
            if (!entered) {
                Status cancelled{Status::Kind::LoginCancelled};
                cancelled.address = address;
                SetStatus(std::move(cancelled));
                return;
            }
            if (entered->forAllCameras) KeepForAllCameras(entered->login, false);
            m_cameraLogins[key] = entered->login;
            retry(entered->login);
        });
}

void WindowModel::WithCredentials(std::function<void()> then) {
    if (m_credentials) {
        then();
        return;
    }
    m_afterCredentials = std::move(then);
    StartCredentialsRead();
}

void WindowModel::ApplyNetworkSettings(const device::DeviceRecord& record, int row) {
    std::optional<CameraIdentity> camera = m_settingsCamera;
    if (!camera || camera->row != row) camera = IdentityOfRow(row);
    if (!camera || m_closed) return;
    if (ByService(camera->protocol)) {
        ApplyServiceSettings(record, *camera);
        return;
    }
    SendDatagramSettings(*camera, WithoutPassword(record), LoginOf(record));
}

void WindowModel::SendDatagramSettings(const CameraIdentity& camera, const device::DeviceRecord& settings,
                                       const device::Credentials& login) {
    Run(
        TaskRunner::Order::InOrder, MessageTitle::NetworkSettings,
        [devices = SharedDevices(), camera, settings, login] {
            return ApplySettingsWork(*devices, camera, settings, login);
        },
        [this, settings, login](const SettingsApplied& applied) {
            OnSettingsApplied(applied, settings, login);
        },
        [this] { OnListRebuilt(); });
}

void WindowModel::OnSettingsApplied(const SettingsApplied& applied, const device::DeviceRecord& settings,
                                    const device::Credentials& login) {
    if (!applied.found || applied.route == protocols::SettingsRoute::NotSent) {
        SetStatus({Status::Kind::CameraGone});
        if (applied.found) OnListRebuilt();
        return;
    }
    Status status;
    status.address = std::string(device::ReadText(applied.camera.record.ip));
    status.newAddress = std::string(device::ReadText(settings.ip));
    switch (applied.check) {
        case core::CheckResult::Done:
            status.kind = Status::Kind::SettingsTaken;
            break;
        case core::CheckResult::Differs:
            status.kind = Status::Kind::SettingsNotTaken;
            break;
        case core::CheckResult::NotSeen:
            status.kind = Status::Kind::NotSeen;
            break;
    }
    SetStatus(std::move(status));
    OnListRebuilt();
    if (applied.check != core::CheckResult::Differs) return;
    // Only a camera seen answering with other settings is known not to have taken the change. Its
    // password is the likely reason; else its own address may not be heard, and a broadcast would
    // hand the password to the whole segment, so both are the person's choice.
    Question question;
    question.kind = Question::Kind::NotTakenPassword;
    question.address = AddressOf(applied.camera);
    m_view.Ask(question, [this, applied, settings, login](bool enter) {
        if (m_closed) return;
        if (enter) {
            core::DeviceRow row;
            row.entry = applied.camera;
            const CameraIdentity camera = IdentityOf(row, m_rows.Generation(), -1);
            AskLogin(CredentialsRequest::Reason::NotTaken, device::IdentityKey(applied.camera),
                     AddressOf(applied.camera), login.user,
                     [this, camera, settings](const device::Credentials& entered) {
                         SendDatagramSettings(camera, settings, entered);
                     });
            return;
        }
        if (applied.route == protocols::SettingsRoute::ToCamera)
            AskResendByBroadcast(applied.camera, settings, login);
    });
}

void WindowModel::AskResendByBroadcast(const device::DeviceEntry& camera,
                                       const device::DeviceRecord& settings,
                                       const device::Credentials& login) {
    Question question;
    question.kind = Question::Kind::ResendByBroadcast;
    question.address = std::string(device::ReadText(camera.record.ip));
    m_view.Ask(question, [this, camera, settings, login, address = question.address](bool resend) {
        if (!resend || m_closed) return;
        Run(
            TaskRunner::Order::InOrder, MessageTitle::NetworkSettings,
            [devices = SharedDevices(), camera, settings, login] {
                SendAgainByBroadcastWork(*devices, camera, settings, login);
            },
            [this, address] {
                Status sent{Status::Kind::SentByBroadcast};
                sent.address = address;
                SetStatus(std::move(sent));
                OnListRebuilt();
            },
            [this] { OnListRebuilt(); });
    });
}

void WindowModel::AskHolderOfNewAddress(const device::DeviceRecord& record, int row, HolderAnswer answer) {
    std::optional<CameraIdentity> camera = m_settingsCamera;
    if (!camera || camera->row != row) camera = IdentityOfRow(row);
    if (!camera || m_closed) {
        answer(HolderReply{});
        return;
    }
    // The segment answers within seconds; the window keeps painting meanwhile.
    auto shared = std::make_shared<HolderAnswer>(std::move(answer));
    Run(
        TaskRunner::Order::InOrder, MessageTitle::NetworkSettings,
        [devices = SharedDevices(), camera = *camera, settings = WithoutPassword(record)] {
            return HolderOfNewAddressWork(*devices, camera, settings);
        },
        [shared](const std::optional<std::string>& holder) {
            (*shared)(HolderReply{holder, false});
        },
        [shared] {
            (*shared)(HolderReply{std::nullopt, true});
        });
}

void WindowModel::NetworkSettingsClosed() {
    m_settingsCamera.reset();
}

void WindowModel::BasicInfo() {
    const core::DeviceRow* shown = SelectedShown();
    if (shown == nullptr) return;
    if (builtin::Protocols().CapabilitiesOf(shown->entry.protocol).information) {
        ShowServiceInformation(shown->entry);
        return;
    }
    // Copies: the list may take new rows while the dialog is open.
    const std::string systemVersion(device::ReadText(shown->entry.record.systemVersion));
    const std::string appVersion(device::ReadText(shown->entry.record.appVersion));
    m_view.ShowVersions(systemVersion, appVersion);
}

void WindowModel::NetworkSettings() {
    const int row = SelectedRow();
    const core::DeviceRow* shown = m_rows.Row(row);
    const std::optional<CameraIdentity> camera = IdentityOfRow(row);
    if (shown == nullptr || !camera) return;
    // A copy: the list may take new rows while the dialog is open.
    const device::DeviceEntry entry = shown->entry;
    if (ByService(entry.protocol)) {
        ShowServiceSettings(entry, *camera);
        return;
    }
    OpenSettingsDialog(*camera, entry.record, std::nullopt);
}

void WindowModel::OpenSettingsDialog(const CameraIdentity& camera, const device::DeviceRecord& record,
                                     const std::optional<std::string>& user) {
    m_settingsCamera = camera;
    NetworkSettingsRequest request;
    request.protocol = camera.protocol;
    request.record = record;
    request.row = camera.row;
    request.user = user;
    m_view.OpenNetworkSettings(request);
}

void WindowModel::OpenWebPage() {
    const core::DeviceRow* shown = SelectedShown();
    if (shown == nullptr) return;
    const std::string ip(device::ReadText(shown->entry.record.ip));
    const std::string url = "http://" + ip + ":" + std::to_string(device::GetHttpPort(shown->entry.record));
    Status opening{Status::Kind::OpeningPage};
    opening.address = url;
    SetStatus(opening);
    // The opener is a program that may take seconds to start.
    Run(
        TaskRunner::Order::SideBySide, MessageTitle::Window,
        [open = m_options.openUrl, url] { return open(url); },
        [this, url](platform::UrlOpening opened) {
            Status status;
            status.address = url;
            status.kind = opened == platform::UrlOpening::Opened      ? Status::Kind::PageOpened
                          : opened == platform::UrlOpening::NoBrowser ? Status::Kind::NoBrowser
                                                                      : Status::Kind::PageFailed;
            SetStatus(std::move(status));
        });
}

void WindowModel::ClearArpCache() {
    Run(
        TaskRunner::Order::SideBySide, MessageTitle::Window,
        [run = m_options.runCommand] { return platform::ClearArpCache(run); },
        [this](bool cleared) {
            SetStatus({cleared ? Status::Kind::ArpCleared : Status::Kind::ArpNotCleared});
        });
}

bool WindowModel::BeginServiceRead() {
    if (m_onvifReading || m_closed) return false;
    m_onvifReading = true;
    m_view.BusyChanged();
    return true;
}

void WindowModel::EndServiceRead() {
    if (!m_onvifReading) return;
    m_onvifReading = false;
    m_view.BusyChanged();
}

void WindowModel::ShowServiceInformation(const device::DeviceEntry& camera) {
    if (!BeginServiceRead()) return;
    WithCredentials([this, camera] {
        const device::Credentials login = LoginFor(device::IdentityKey(camera));
        Run(
            TaskRunner::Order::SideBySide, MessageTitle::BasicInfo,
            [camera, access = core::ServiceAccessOf(*m_core->devices, login)] {
                return ReadServiceInformation(camera, access);
            },
            [this, camera,
             user = login.user](const protocols::ServiceResult<protocols::DeviceInformation>& information) {
                EndServiceRead();
                if (!information && AnotherLoginMayHelp(information.error(), false)) {
                    AskLogin(CredentialsRequest::Reason::LoginRefused, device::IdentityKey(camera),
                             AddressOf(camera), user,
                             [this, camera](const device::Credentials&) { ShowServiceInformation(camera); });
                    return;
                }
                if (!information) {
                    ShowServiceFailure(information.error(), false, MessageTitle::BasicInfo);
                    return;
                }
                Learn(camera, information.value());
                m_view.ShowOnvifInformation(information.value());
            },
            [this] { EndServiceRead(); });
    });
}

void WindowModel::Learn(const device::DeviceEntry& camera, const protocols::DeviceInformation& information) {
    CameraFacts& facts = m_facts[device::IdentityKey(camera)];
    facts.model = information.model;
    facts.serialNumber = information.serialNumber;
    facts.firmware = information.firmwareVersion;
    m_view.ArrangementChanged();
}

void WindowModel::ShowServiceSettings(const device::DeviceEntry& camera, const CameraIdentity& identity) {
    if (!BeginServiceRead()) return;
    WithCredentials([this, camera, identity] {
        const device::Credentials credentials = LoginFor(device::IdentityKey(camera));
        Run(
            TaskRunner::Order::SideBySide, MessageTitle::NetworkSettings,
            [camera, access = core::ServiceAccessOf(*m_core->devices, credentials)] {
                return ReadServiceSettings(camera, access);
            },
            [this, camera, identity,
             user = credentials.user](const protocols::ServiceResult<device::DeviceRecord>& settings) {
                EndServiceRead();
                if (!settings && AnotherLoginMayHelp(settings.error(), false)) {
                    AskLogin(CredentialsRequest::Reason::LoginRefused, device::IdentityKey(camera),
                             AddressOf(camera), user, [this, camera, identity](const device::Credentials&) {
                                 ShowServiceSettings(camera, identity);
                             });
                    return;
                }
                if (!settings) {
                    ShowServiceFailure(settings.error(), false, MessageTitle::NetworkSettings);
                    return;
                }
                OpenSettingsDialog(identity, settings.value(), user);
            },
            [this] { EndServiceRead(); });
    });
}

void WindowModel::ApplyServiceSettings(const device::DeviceRecord& record, const CameraIdentity& camera) {
    // The dialog's user name and password are the login for the change; a password left empty is
    // the one the window was given for that user.
    device::Credentials login = LoginOf(record);
    if (login.password.Empty()) {
        device::Credentials known = LoginFor(KeyOf(camera));
        if (known.user == login.user) login = std::move(known);
    }
    SendServiceSettings(camera, WithoutPassword(record), login);
}

void WindowModel::SendServiceSettings(const CameraIdentity& camera, const device::DeviceRecord& settings,
                                      const device::Credentials& login) {
    Run(
        TaskRunner::Order::InOrder, MessageTitle::NetworkSettings,
        [devices = SharedDevices(), camera, settings, login] {
            return ApplyServiceSettingsWork(*devices, camera, settings, login);
        },
        [this, camera, settings, login,
         address = std::string(device::ReadText(settings.ip))](const ServiceApplied& applied) {
            if (!applied.found) {
                SetStatus({Status::Kind::CameraGone});
                return;
            }
            if (applied.sent.error && AnotherLoginMayHelp(*applied.sent.error, applied.sent.partlySent)) {
                AskLogin(CredentialsRequest::Reason::LoginRefused, device::IdentityKey(applied.camera),
                         AddressOf(applied.camera), login.user,
                         [this, camera, settings](const device::Credentials& entered) {
                             SendServiceSettings(camera, settings, entered);
                         });
                return;
            }
            if (applied.sent.error) {
                ShowServiceFailure(*applied.sent.error, applied.sent.partlySent,
                                   MessageTitle::NetworkSettings);
                return;
            }
            if (applied.sent.waitsForRestart) {
                AskServiceRestart(applied.camera, login);
                return;
            }
            Status sent{Status::Kind::SettingsSent};
            sent.address = address;
            SetStatus(std::move(sent));
            OnListRebuilt();
        });
}

void WindowModel::AskServiceRestart(const device::DeviceEntry& camera, const device::Credentials& login) {
    Question question;
    question.kind = Question::Kind::Restart;
    m_view.Ask(question, [this, camera, login](bool restart) {
        if (!restart) {
            Message note;
            note.kind = Message::Kind::WaitsForRestart;
            note.title = MessageTitle::Restart;
            m_view.ShowMessage(note);
            return;
        }
        if (!m_closed) RestartByService(camera, login);
    });
}

void WindowModel::RestartByService(const device::DeviceEntry& camera, const device::Credentials& login) {
    Run(
        TaskRunner::Order::InOrder, MessageTitle::Restart,
        [devices = SharedDevices(), camera, access = core::ServiceAccessOf(*m_core->devices, login)] {
            return RestartByServiceWork(*devices, camera, access);
        },
        [this, camera, user = login.user](const protocols::ServiceResult<void>& restarted) {
            if (!restarted && AnotherLoginMayHelp(restarted.error(), false)) {
                AskLogin(CredentialsRequest::Reason::LoginRefused, device::IdentityKey(camera),
                         AddressOf(camera), user, [this, camera](const device::Credentials& entered) {
                             RestartByService(camera, entered);
                         });
                return;
            }
            if (!restarted) {
                // The settings went out and wait for a restart that did not come.
                ShowServiceFailure(restarted.error(), true, MessageTitle::Restart);
                return;
            }
            OnListRebuilt();
        });
}

void WindowModel::ShowServiceFailure(const protocols::ServiceError& error, bool partlySent,
                                     MessageTitle title) {
    Message message;
    message.kind = Message::Kind::ServiceFailure;
    message.title = title;
    message.serviceFailure = error.kind;
    message.partlySent = partlySent;
    message.reason = error.text;
    ShowMessage(message);
}

void WindowModel::ShowTaskFailure(const TaskFailure& failure, MessageTitle title) {
    if (m_closed) return;
    Message message;
    message.kind = Message::Kind::TaskFailed;
    message.title = title;
    message.reason = failure.reason;
    message.taskFailure = failure.kind;
    ShowMessage(message);
}

void WindowModel::ShowMessage(const Message& message) {
    // The status line keeps what the message box said once it is closed.
    Status failed{Status::Kind::Failed};
    failed.message = message;
    SetStatus(std::move(failed));
    m_view.ShowMessage(message);
}

const texts::UiTextTable& WindowModel::Texts() const {
    return m_core->texts;
}

core::DeviceList& WindowModel::Devices() {
    return *m_core->devices;
}

std::shared_ptr<core::DeviceList> WindowModel::SharedDevices() const {
    return std::shared_ptr<core::DeviceList>(m_core, m_core->devices.get());
}

std::vector<device::DeviceEntry> WindowModel::SelectedCameras() const {
    std::vector<device::DeviceEntry> cameras;
    for (const int row : m_selection) {
        if (const core::DeviceRow* shown = m_rows.Row(row)) cameras.push_back(shown->entry);
    }
    return cameras;
}

std::optional<std::int32_t> WindowModel::FirstUnable(MaintenanceJob job) const {
    for (const int row : m_selection) {
        const core::DeviceRow* shown = m_rows.Row(row);
        if (shown != nullptr && !CanDo(job, shown->entry.protocol)) return shown->entry.protocol;
    }
    return std::nullopt;
}

std::string WindowModel::WhyUnavailable(Command command) const {
    const std::optional<MaintenanceJob> job = JobOf(command);
    if (!job) return {};
    const std::optional<std::int32_t> unable = FirstUnable(*job);
    if (!unable) return {};
    return texts::MaintenanceUnavailable(m_language, static_cast<texts::MaintenanceJobText>(*job),
                                         builtin::Protocols().Name(*unable));
}

void WindowModel::Maintain(MaintenanceJob job) {
    std::vector<device::DeviceEntry> cameras = SelectedCameras();
    if (cameras.empty()) return;
    MaintenanceDialogRequest request;
    request.count = cameras.size();
    request.address = std::string(device::ReadText(cameras.front().record.ip));
    switch (job) {
        case MaintenanceJob::Restart: {
            Question question;
            question.kind = Question::Kind::RestartCameras;
            question.count = request.count;
            question.address = request.address;
            m_view.Ask(question, [this, cameras = std::move(cameras)](bool restart) {
                if (!restart || m_closed) return;
                WithCredentials([this, cameras] {
                    RunMaintenance(
                        {MaintenanceJob::Restart, cameras, LoginOfCameras(cameras), std::nullopt, {}});
                });
            });
            return;
        }
        case MaintenanceJob::SetClock:
            m_maintenanceCameras = std::move(cameras);
            m_view.OpenClockDialog(request);
            return;
        case MaintenanceJob::ChangePassword:
            m_maintenanceCameras = std::move(cameras);
            // The dialog opens with the stored login's user, once it has been read.
            WithCredentials([this, request]() mutable {
                request.user = IpMatchLogin().user;
                m_view.OpenPasswordDialog(request);
            });
            return;
    }
}

void WindowModel::SetClocks(std::optional<std::string> ntpServer) {
    std::vector<device::DeviceEntry> cameras = std::exchange(m_maintenanceCameras, {});
    if (cameras.empty() || m_closed) return;
    WithCredentials([this, cameras = std::move(cameras), ntpServer = std::move(ntpServer)] {
        RunMaintenance({MaintenanceJob::SetClock, cameras, LoginOfCameras(cameras), ntpServer, {}});
    });
}

void WindowModel::ChangePasswords(device::Credentials login, util::SecretText newPassword) {
    std::vector<device::DeviceEntry> cameras = std::exchange(m_maintenanceCameras, {});
    if (cameras.empty() || m_closed) return;
    device::Credentials newLogin(login.user, std::move(newPassword));
    RunMaintenance({MaintenanceJob::ChangePassword, std::move(cameras), std::move(login), std::nullopt,
                    std::move(newLogin)});
}

void WindowModel::RunMaintenance(MaintenanceRequest request) {
    if (m_maintaining || m_closed || request.cameras.empty()) return;
    m_maintaining = true;
    m_view.BusyChanged();
    Status running{Status::Kind::Maintaining};
    running.count = request.cameras.size();
    running.address = std::string(device::ReadText(request.cameras.front().record.ip));
    running.maintenance.job = request.job;
    SetStatus(std::move(running));
    const MessageTitle title = TitleOf(request.job);
    auto shared = std::make_shared<const MaintenanceRequest>(std::move(request));
    Run(
        TaskRunner::Order::SideBySide, title,
        [core = m_core, shared, wait = m_options.restartWait] {
            return MaintenanceWork(*core->devices, *shared, wait, core->closed);
        },
        [this, shared](const MaintenanceReport& report) { OnMaintenanceDone(*shared, report); },
        [this] {
            m_maintaining = false;
            m_view.BusyChanged();
        });
}

void WindowModel::OnMaintenanceDone(const MaintenanceRequest& request, const MaintenanceReport& report) {
    m_maintaining = false;
    m_view.BusyChanged();
    if (request.job == MaintenanceJob::ChangePassword) AdoptChangedPasswords(request, report);
    if (report.LoginRefused() != nullptr) {
        MaintenanceLoginRefused(request, report);
        return;
    }
    ShowMaintenanceReport(report);
}

void WindowModel::AdoptChangedPasswords(const MaintenanceRequest& request, const MaintenanceReport& report) {
    // The old password is refused from now on; only a change seen working by a login is adopted.
    for (std::size_t i = 0; i < report.cameras.size() && i < request.cameras.size(); ++i) {
        if (report.cameras[i].outcome.result != core::MaintenanceResult::Done) continue;
        const std::string key = device::IdentityKey(request.cameras[i]);
        if (LoginFor(key).user == request.newLogin.user) m_cameraLogins[key] = request.newLogin;
    }
}

void WindowModel::MaintenanceLoginRefused(const MaintenanceRequest& request,
                                          const MaintenanceReport& report) {
    ShowMaintenanceReport(report);
    // The password dialog's own login is what the person typed as the current password.
    if (request.job == MaintenanceJob::ChangePassword) return;
    std::vector<device::DeviceEntry> refused;
    for (std::size_t i = 0; i < report.cameras.size() && i < request.cameras.size(); ++i) {
        const auto& error = report.cameras[i].outcome.error;
        if (report.cameras[i].outcome.result == core::MaintenanceResult::Failed && error &&
            AnotherLoginMayHelp(*error, false))
            refused.push_back(request.cameras[i]);
    }
    if (refused.empty()) return;
    const device::DeviceEntry& first = refused.front();
    AskLogin(CredentialsRequest::Reason::LoginRefused, device::IdentityKey(first), AddressOf(first),
             request.login.user,
             [this, job = request.job, ntpServer = request.ntpServer,
              refused = std::move(refused)](const device::Credentials& login) {
                 RunMaintenance({job, refused, login, ntpServer, {}});
             });
}

void WindowModel::ShowMaintenanceReport(const MaintenanceReport& report) {
    Status done{Status::Kind::Maintained};
    done.maintenance = report;
    SetStatus(std::move(done));
    if (report.cameras.size() < 2 || report.Done() == report.cameras.size()) return;
    Message failures;
    failures.kind = Message::Kind::MaintenanceFailures;
    failures.title = TitleOf(report.job);
    failures.maintenance = report;
    m_view.ShowMessage(failures);
}

}  // namespace korvane::window

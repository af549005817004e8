#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceList.h"
#include "core/SearchPortBase.h"
#include "platform/CommandRunner.h"
#include "platform/DesktopActions.h"
#include "texts/UiTexts.h"
#include "window/BatchAddressing.h"
#include "window/CameraIdentity.h"
#include "window/Command.h"
#include "window/CoreWork.h"
#include "window/CredentialsDialog.h"
#include "window/ListColumns.h"
#include "window/MaintenanceTarget.h"
#include "window/NetworkSettingsTarget.h"
#include "window/ShownRows.h"
#include "window/Status.h"
#include "window/TaskRunner.h"
#include "window/WindowView.h"

namespace korvane::window {

// What the main window reaches outside itself; tests replace these.
struct WindowModelOptions {
    // sys.ini; empty: beside the executable, or the user's configuration folder.
    std::filesystem::path settingsPath;
    // Opens a camera's web page ("http://a.b.c.d:port") and waits for the opener; called off the
    // window thread. Default: platform::OpenUrl with runCommand.
    std::function<platform::UrlOpening(const std::string& url)> openUrl;
    // Runs a fixed command without a shell and waits for it, off the window thread (its result is
    // ignored); default: platform::RunCommand.
    std::function<platform::CommandResult(const platform::CommandSpec&)> runCommand;
    // Where a system tool lies; default: platform::FindSystemTool.
    // The user name and password that IP match sends; default: sys.ini and the password store.
    // Called off the window thread (a locked keyring can take many seconds).
    std::function<device::Credentials()> ipMatchCredentials;
    // Whether the platform's secret store answers, so that a login given in the window can be kept
    // there; called off the window thread. Default: settings::SecretServiceAvailable.
    std::function<bool()> secretStoreAvailable;
    // Keeps a login given in the window for the next start: the user name in sys.ini, the password
    // in the secret store; false when either does not take it. Called off the window thread.
    std::function<bool(const device::Credentials&)> keepCredentials;
    core::DeviceListOptions deviceListOptions;
    // How long a restarted camera is given to fall silent and answer again.
    std::chrono::milliseconds restartWait = kRestartWait;
};

// The main window (dialog 102) and what its commands do, with no toolkit: the rows as shown, the
// selection, each command and when it is allowed, the busy states, the messages and questions that
// follow the core's answers, and the dialogs' data. It owns the device list; whatever may take
// time runs through the face's task runner (the calls in CoreWork.h), so no member waits.
// Window thread only, except where a member says otherwise.
class WindowModel : public NetworkSettingsTarget, public MaintenanceTarget {
public:
    // `tasks` and `view` must outlive the model; the model closes `tasks` at Close.
    WindowModel(WindowModelOptions options, TaskRunner& tasks, WindowView& view);
    ~WindowModel() override;
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    // Starts the window's work: the credentials read, the channels' opening and the first search.
    void Start();
    // Drops pending results and closes the channels after the work under way (given `wait`).
    void Close(std::chrono::milliseconds wait);
    bool Closed() const { return m_closed; }

    // Shown rows chosen by the person, by index; the face reports every change.
    void SetSelection(std::vector<int> rows);
    const std::vector<int>& Selection() const { return m_selection; }
    // The selected row with the lowest index; -1 when none is selected.
    int SelectedRow() const;

    CommandState State(Command command) const;
    // Does what the command does for the selection; nothing when it is not Ready.
    void Execute(Command command);
    void ChangeLanguage(texts::LanguageIndex language);

    // NetworkSettingsTarget, for the network settings dialog the model asked the face to open.
    void ApplyNetworkSettings(const device::DeviceRecord& record, int row) override;
    void AskHolderOfNewAddress(const device::DeviceRecord& record, int row, HolderAnswer answer) override;
    void NetworkSettingsClosed();

    // Why a command that the selection cannot have is unavailable ("DH cameras have no restart
    // request"), in the window's language; empty when it is available or nothing is selected.
    std::string WhyUnavailable(Command command) const;
    // MaintenanceTarget, for the clock and password dialogs the model asked the face to open.
    void SetClocks(std::optional<std::string> ntpServer) override;
    void ChangePasswords(device::Credentials login, util::SecretText newPassword) override;
    bool MaintenanceBusy() const { return m_maintaining; }

    // Reads the rows the view has not drawn yet; a list emptied since replaces them.
    void DrawNewRows();
    // The face's timer after a search started has run out: the search has had its time, and the
    // status line says what it found.
    void SearchSettled();

    const Status& CurrentStatus() const { return m_status; }

    // Dialog 134's OK: the cameras selected when it opened get addresses from its start address
    // upwards, on the in-order runner; the assignment column follows each camera, and the status
    // line says how many took their addresses.
    void AssignAddresses(const BatchAddressSettings& settings);
    bool AssignBusy() const { return m_assignBusy; }

    // The list as the person arranges it. Rows are the indices of Rows(); the shown order is the
    // order they answered until a column is chosen, then that column's order (ties keep the
    // order they answered), restricted to the rows that hold the filter.
    std::string Cell(int row, ListColumn column) const;
    void SortBy(std::optional<ListColumn> column, bool ascending = true);
    std::optional<ListColumn> SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    void SetFilter(std::string filter);
    const std::string& Filter() const { return m_filter; }
    // Whether row `a` goes before row `b` by `column`, ascending; equal cells keep their order
    // through a stable sort.
    bool RowBefore(int a, int b, ListColumn column) const;
    bool RowShown(int row) const;
    std::vector<int> ArrangedRows() const;
    // The shown rows, in the shown order, written to `path` off the window thread with
    // korvane-cli scan's columns; the status line says how it ended.
    void ExportList(ExportFormat format, std::filesystem::path path);
    // The face copied `rows` rows to the clipboard.
    void NoteCopied(std::size_t rows);
    // What the window knows of the camera of a row beyond its reply; null when nothing.
    const CameraFacts* FactsOf(int row) const;
    // The row's tooltip: for a camera that shares its address with others, how many answer there
    // and how to move them apart; empty otherwise.
    std::string RowToolTip(int row) const;
    // How many cameras Match all would move now: every shown camera outside the local subnets, and
    // all but one at each shared address.
    std::size_t CamerasToMatch() const;

    const ShownRows& Rows() const { return m_rows; }
    ShownRows& Rows() { return m_rows; }
    texts::LanguageIndex Language() const { return m_language; }
    const texts::UiTextTable& Texts() const;
    const std::filesystem::path& SettingsPath() const { return m_options.settingsPath; }
    std::uint16_t SearchPortBase() const { return m_options.deviceListOptions.searchPortBase; }
    core::DeviceList& Devices();
    // The device list for work that may outlive the window.
    std::shared_ptr<core::DeviceList> SharedDevices() const;

    bool CredentialsRead() const { return m_credentials.has_value(); }
    // Where a login given in the window is kept; Session until the store has answered.
    CredentialsKeeper Keeper() const { return m_keeper.value_or(CredentialsKeeper::Session); }
    bool MatchBusy() const { return m_matchBusy || m_pendingMatch.has_value(); }
    bool OnvifReadPending() const { return m_onvifReading; }
    bool ChannelWorkPending() const { return m_tasks.InOrderBusy(); }

private:
    struct Core;

    std::optional<CameraIdentity> IdentityOfRow(int row) const;
    const core::DeviceRow* SelectedShown() const;
    void Refresh();
    void IpMatch();
    void BasicInfo();
    void NetworkSettings();
    void OpenWebPage();
    void ClearArpCache();
    void OpenBatchAddressing();
    void RunBatch(BatchAddressSettings settings, device::Credentials login);
    void OnBatchProgress(std::uint64_t batch, std::size_t camera, const BatchCameraStatus& status);
    void MatchCamera(const CameraIdentity& camera, const device::Credentials& credentials);
    void StartCredentialsRead();
    struct CredentialsReading {
        std::optional<device::Credentials> credentials;
        bool storeAnswers = false;
    };
    void OnCredentialsRead(const CredentialsReading& read);
    // The credentials dialog from the menu: the login for every camera.
    void EnterCredentials();
    // The login for every camera from now on, kept in the store when it answers (`say`: the
    // status line tells where).
    void KeepForAllCameras(const device::Credentials& login, bool say);
    // The login a camera (by identity key) was given in the window, else the one for all.
    device::Credentials LoginFor(const std::string& key) const;
    std::string KeyOf(const CameraIdentity& camera) const;
    device::Credentials LoginOfCameras(const std::vector<device::DeviceEntry>& cameras) const;
    // The camera at `address` refused its login or did not take a change: the person is asked for
    // one, and `retry` runs with it; Cancel ends it on the status line.
    void AskLogin(CredentialsRequest::Reason reason, const std::string& key, const std::string& address,
                  const std::string& user, std::function<void(const device::Credentials&)> retry);
    void WithCredentials(std::function<void()> then);
    // The stored login as read; the defaults while it could not be read.
    device::Credentials IpMatchLogin() const;
    void OnListRebuilt();
    // An ONVIF row's dialogs show what the camera answers now: it is asked first, off the window
    // thread, one such question at a time.
    bool BeginServiceRead();
    void EndServiceRead();
    void ShowServiceInformation(const device::DeviceEntry& camera);
    void ShowServiceSettings(const device::DeviceEntry& camera, const CameraIdentity& identity);
    void Learn(const device::DeviceEntry& camera, const protocols::DeviceInformation& information);
    void OpenSettingsDialog(const CameraIdentity& camera, const device::DeviceRecord& record,
                            const std::optional<std::string>& user);
    void OnSettingsApplied(const SettingsApplied& applied, const device::DeviceRecord& settings,
                           const device::Credentials& login);
    void AskResendByBroadcast(const device::DeviceEntry& camera, const device::DeviceRecord& settings,
                              const device::Credentials& login);
    void ApplyServiceSettings(const device::DeviceRecord& record, const CameraIdentity& camera);
    void AskServiceRestart(const device::DeviceEntry& camera, const device::Credentials& login);
    void ShowServiceFailure(const protocols::ServiceError& error, bool partlySent, MessageTitle title);
    void ShowTaskFailure(const TaskFailure& failure, MessageTitle title);
    void ShowMessage(const Message& message);
    void SetStatus(Status status);
    void OnMatchDone(const MatchDone& done);
    void MatchAll();
    void RunMatchAll();
    // The selected rows' cameras, in the rows' order.
    std::vector<device::DeviceEntry> SelectedCameras() const;
    // The protocol of the first selected camera that cannot have `job` done; none when all can.
    std::optional<std::int32_t> FirstUnable(MaintenanceJob job) const;
    void Maintain(MaintenanceJob job);
    void RunMaintenance(MaintenanceRequest request);
    void OnMaintenanceDone(const MaintenanceRequest& request, const MaintenanceReport& report);
    // After a password change: the cameras that took it are logged in with the new password.
    void AdoptChangedPasswords(const MaintenanceRequest& request, const MaintenanceReport& report);
    // A camera refused the login: every result is shown with its words.
    void MaintenanceLoginRefused(const MaintenanceRequest& request, const MaintenanceReport& report);
    void ShowMaintenanceReport(const MaintenanceReport& report);
    void OnMatchDone(const MatchDone& done, const CameraIdentity& camera, const device::Credentials& login);
    void SendDatagramSettings(const CameraIdentity& camera, const device::DeviceRecord& settings,
                              const device::Credentials& login);
    void SendServiceSettings(const CameraIdentity& camera, const device::DeviceRecord& settings,
                             const device::Credentials& login);
    void RestartByService(const device::DeviceEntry& camera, const device::Credentials& login);
    // The MAC column from the neighbour table, off the window thread.
    void ReadLinkAddresses();
    // Runs `work` on the runner with `done` after it; a failure shows its message after `cleanUp`.
    template <class Work, class Done>
    void Run(TaskRunner::Order order, MessageTitle title, Work work, Done done,
             std::function<void()> cleanUp = {});

    WindowModelOptions m_options;
    TaskRunner& m_tasks;
    WindowView& m_view;
    std::shared_ptr<Core> m_core;
    ShownRows m_rows;
    std::vector<int> m_selection;
    texts::LanguageIndex m_language = 0;
    bool m_started = false;
    core::SearchPortBase m_searchPortBase;
    bool m_closed = false;

    std::optional<device::Credentials> m_credentials;
    bool m_readingCredentials = false;
    std::optional<CameraIdentity> m_pendingMatch;
    // One IP match at a time: its probe asks the segment, which takes seconds.
    bool m_matchBusy = false;
    // The camera whose network settings dialog is open.
    std::optional<CameraIdentity> m_settingsCamera;
    std::function<void()> m_afterCredentials;
    std::optional<CredentialsKeeper> m_keeper;
    // The person gave the login for all cameras in the window: a late read does not replace it.
    bool m_credentialsGiven = false;
    // Logins given for one camera that refused the one for all, by identity key; wiped at Close.
    std::map<std::string, device::Credentials> m_cameraLogins;
    bool m_onvifReading = false;
    Status m_status;
    std::optional<ListColumn> m_sortColumn;
    bool m_sortAscending = true;
    std::string m_filter;
    // By the camera's identity key; kept across searches.
    std::map<std::string, CameraFacts> m_facts;
    // One maintenance command at a time; the cameras of the clock or password dialog that is open.
    bool m_maintaining = false;
    std::vector<device::DeviceEntry> m_maintenanceCameras;
    // The cameras of dialog 134 in the shown order, and the statuses of the last batch.
    std::vector<CameraIdentity> m_batchCameras;
    std::vector<std::string> m_batchKeys;
    BatchStatuses m_batch;
    std::uint64_t m_batchNumber = 0;
    bool m_assignBusy = false;
};

}  // namespace korvane::window

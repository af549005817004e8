#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/CameraTarget.h"
#include "core/DeviceList.h"
#include "core/OnvifDevices.h"
#include "core/SearchAccount.h"
#include "core/SearchPortBase.h"
#include "faces/qt/NetworkSettingsTarget.h"
#include "platform/CommandRunner.h"
#include "texts/UiTexts.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace korvane::ui {

class DeviceListModel;
class DialogBuilder;
class EmptyListHint;
class TaskRunner;

// What the main window reaches outside itself; tests replace these.
struct CKorvaneDlgOptions {
    // sys.ini; empty: beside the executable, or the user's configuration folder.
    std::filesystem::path settingsPath;
    // Opens a camera's web page; default: the desktop's browser.
    std::function<void(const QUrl&)> openUrl;
    // Runs a fixed command without a shell and waits for it, on a pool thread (its result is
    // ignored); default: platform::RunCommand.
    std::function<platform::CommandResult(const platform::CommandSpec&)> runCommand;
    // The user name and password that IP match sends; default: sys.ini and the password store.
    // Called on a background thread (a locked keyring can take many seconds); it must not touch
    // the window.
    std::function<core::Credentials()> ipMatchCredentials;
    core::DeviceListOptions deviceListOptions;
    // What the empty list's hint knows of the computer's network set-up; called on a pool thread.
    // Default: core::ReadNetworkFacts.
    std::function<core::NetworkFacts()> readNetworkFacts;
    // How long after a search an empty list gets its hint.
    int emptyListHintDelayMs = 3500;
};

// Dialog 102: the list of cameras found, the language selector, the IP-match button and the logo.
// It owns the device list, shows its rows through a model and forwards the user's commands to it.
// Whatever may take time (the channels' opening and the capture helper's start, searches' set-up,
// the password store, the address probe, the ARP flush, the firewall's ruleset) runs through its
// task runner; the window thread only draws and answers.
class CKorvaneDlg : public QDialog, public NetworkSettingsTarget {
    Q_OBJECT

public:
    explicit CKorvaneDlg(CKorvaneDlgOptions options = {}, QWidget* parent = nullptr);
    ~CKorvaneDlg() override;

    // Control numbers of resource 102.
    static constexpr int kIdList = 1001;
    static constexpr int kIdLanguage = 1004;
    static constexpr int kIdIpMatch = 1005;
    static constexpr int kIdRefresh = 1006;
    static constexpr int kIdLanguageLabel = 1014;
    static constexpr int kIdLogo = 136;

    void ApplyNetworkSettings(const device::DeviceRecord& record, int row) override;
    void AskHolderOfNewAddress(const device::DeviceRecord& record, int row, HolderAnswer answer) override;

    // The handlers, also reachable by tests.
    void OnIpMatch();
    void OnListDoubleClick();
    void OnListRightClick();
    void OnCommand(int command);
    void OnBasicInfo();
    void OnNetworkSettings();
    void OnClearArpCache();
    void OnAbout();
    void OnLanguageChanged();
    void RefreshDevices();
    void ApplyUiTexts();

    // The selected row with the lowest index; -1 when none is selected.
    int SelectedRow() const;
    // The selected rows as tab-separated lines, as Ctrl+C on the list copies them.
    QString SelectedRowsText() const;
    // True once the IP-match credentials have been read in the background.
    bool CredentialsRead() const { return m_credentials.has_value(); }
    // True while the device list's channel work (opening, searches' set-up, IP match, applying
    // settings) is queued or under way.
    bool ChannelWorkPending() const;
    // True while an ONVIF camera's information or settings are being read for a dialog.
    bool OnvifReadPending() const { return m_onvifReading; }

    const DialogBuilder& Builder() const { return *m_builder; }
    QWidget* Control(int id) const;
    QTreeView* List() const { return m_list; }
    const DeviceListModel& Model() const { return *m_model; }
    core::DeviceList& Devices();
    texts::LanguageIndex Language() const { return m_language; }
    const texts::UiTextTable& Texts() const;
    const std::filesystem::path& SettingsPath() const { return m_settingsPath; }
    const EmptyListHint& Hint() const { return *m_hint; }

public Q_SLOTS:
    // Reads the rows the view has not drawn yet; clears the view first when the list was emptied.
    void DrawNewRows();

protected:
    // Every way out (Esc, the close box, OK) ends here.
    void done(int result) override;

private:
    // A camera found again after work off the window thread: protocol, identifier and address, and
    // where it was shown.
    using CameraIdentity = core::ShownCamera;
    // What work off the window thread shares with the window, and which outlives it while such
    // work still runs: the device list and the text table it reads.
    struct Core;

    void OnInitDialog();
    void CloseSequence();
    void StartCredentialsRead();
    void OnCredentialsRead(const std::optional<core::Credentials>& credentials);
    std::optional<CameraIdentity> IdentityOfRow(int row) const;
    void MatchCamera(const CameraIdentity& camera, const core::Credentials& credentials);
    // The rows were rebuilt by channel work that ended: the hint starts over, the view catches up.
    void OnListRebuilt();
    // Runs `then` once the IP-match credentials have been read (at once when they have); a read
    // that failed leaves the defaults.
    void WithCredentials(std::function<void()> then);
    core::OnvifAccess OnvifAccessWith(const core::Credentials& credentials) const;
    void OpenSettingsDialog(const CameraIdentity& camera, const device::DeviceRecord& record,
                            const std::optional<std::string>& user);
    // An ONVIF row's dialogs show what the camera answers now: it is asked first, off the window
    // thread under a busy cursor, one such question at a time.
    bool BeginOnvifRead();
    void EndOnvifRead();
    void ShowOnvifInformation(const device::DeviceEntry& camera);
    void ShowOnvifSettings(const device::DeviceEntry& camera, const CameraIdentity& identity);
    void ApplyOnvifSettings(const device::DeviceRecord& record, const CameraIdentity& camera);
    void AskOnvifRestart(const device::DeviceEntry& camera, const core::Credentials& login);
    void ShowOnvifFailure(const onvif::OnvifError& error, bool partlySent, const QString& title);
    QString BasicInfoTitle() const;
    QString NetCfgTitle() const;

    CKorvaneDlgOptions m_options;
    std::filesystem::path m_settingsPath;
    texts::LanguageIndex m_language = 0;
    core::SearchPortBase m_searchPortBase;
    std::unique_ptr<DialogBuilder> m_builder;
    QTreeView* m_list = nullptr;
    DeviceListModel* m_model = nullptr;
    QComboBox* m_languageSelector = nullptr;
    QLabel* m_languageLabel = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_ipMatchButton = nullptr;

    std::shared_ptr<Core> m_core;
    std::unique_ptr<TaskRunner> m_tasks;
    bool m_closed = false;
    // Why a search found nothing, inside the empty list.
    EmptyListHint* m_hint = nullptr;

    std::optional<core::Credentials> m_credentials;
    bool m_readingCredentials = false;
    std::optional<CameraIdentity> m_pendingMatch;
    // One IP match at a time: its probe asks the segment, which takes seconds.
    bool m_matchBusy = false;
    // The camera whose network settings dialog is open.
    std::optional<CameraIdentity> m_settingsCamera;
    std::function<void()> m_afterCredentials;
    bool m_onvifReading = false;
};

}  // namespace korvane::ui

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

#include "core/DeviceList.h"
#include "core/Diagnosis.h"
#include "platform/CommandRunner.h"
#include "platform/DesktopActions.h"
#include "texts/UiTexts.h"
#include "window/ContextMenu.h"
#include "window/WindowModel.h"
#include "window/WindowView.h"

class QComboBox;
class QMenu;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QPushButton;
class QTreeView;

namespace korvane::ui {

class ArrangedRowsModel;
class DeviceListModel;
class DialogBuilder;
class EmptyListHint;
class TaskRunner;

// What the main window reaches outside itself; tests replace these.
struct CKorvaneDlgOptions {
    // sys.ini; empty: beside the executable, or the user's configuration folder.
    std::filesystem::path settingsPath;
    // Opens a camera's web page, on a pool thread; default: platform::OpenUrl (the desktop's browser).
    std::function<platform::UrlOpening(const QUrl&)> openUrl;
    // Runs a fixed command without a shell and waits for it, on a pool thread (its result is
    // ignored); default: platform::RunCommand.
    std::function<platform::CommandResult(const platform::CommandSpec&)> runCommand;
    // The user name and password that IP match sends; default: sys.ini and the password store.
    // Called on a background thread (a locked keyring can take many seconds); it must not touch
    // the window.
    std::function<device::Credentials()> ipMatchCredentials;
    // Whether the secret store answers, and keeping a login given in the window there; on a pool
    // thread. Default: the platform's secret store and sys.ini.
    std::function<bool()> secretStoreAvailable;
    std::function<bool(const device::Credentials&)> keepCredentials;
    core::DeviceListOptions deviceListOptions;
    // What the empty list's hint knows of the computer's network set-up; called on a pool thread.
    // Default: core::ReadNetworkFacts.
    std::function<core::NetworkFacts()> readNetworkFacts;
    // How long after a search an empty list gets its hint.
    int emptyListHintDelayMs = 3500;
    // Where an export of the list goes, asked on the window thread; nullopt: the person cancelled.
    // Default: a save dialog.
    std::function<std::optional<std::filesystem::path>(window::ExportFormat)> chooseExportFile;
};

// Dialog 102: the list of cameras found, the language selector, the IP-match button and the logo.
// The face of window::WindowModel: it builds the widgets, forwards the person's input to the model
// and shows the model's rows, busy state, messages and dialogs. Whatever may take time runs through
// its task runner, which the model is given; the window thread only draws and answers.
class CKorvaneDlg : public QDialog, public window::WindowView {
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
    // The context menu's entries beyond menu 129.
    static constexpr int kCmdCopy = window::kCmdCopy;
    static constexpr int kCmdExportCsv = window::kCmdExportCsv;
    static constexpr int kCmdExportJson = window::kCmdExportJson;
    static constexpr int kCmdMatchAll = window::kCmdMatchAll;
    // The maintenance submenu's entries.
    static constexpr int kCmdRestart = window::kCmdRestart;
    static constexpr int kCmdSetClock = window::kCmdSetClock;
    static constexpr int kCmdChangePassword = window::kCmdChangePassword;
    static constexpr int kCmdCredentials = window::kCmdCredentials;
    static constexpr int kCmdAssignAddresses = window::kCmdAssignAddresses;

    // The handlers, also reachable by tests.
    void OnIpMatch();
    void OnListDoubleClick();
    void OnListRightClick();
    void OnCommand(int command);
    void OnBasicInfo();
    void OnNetworkSettings();
    void OnClearArpCache();
    void OnAbout();
    void OnCopy();
    // Asks where to write the list, then writes it there.
    void OnExport(window::ExportFormat format);
    std::optional<std::filesystem::path> ChooseExportFile(window::ExportFormat format);
    void OnLanguageChanged();
    void RefreshDevices();
    void ApplyUiTexts();

    // The selected row with the lowest index; -1 when none is selected.
    int SelectedRow() const;
    // The selected rows as tab-separated lines, as Ctrl+C on the list copies them.
    QString SelectedRowsText() const;
    // True once the IP-match credentials have been read in the background.
    bool CredentialsRead() const { return m_window->CredentialsRead(); }
    // True while the device list's channel work (opening, searches' set-up, IP match, applying
    // settings) is queued or under way.
    bool ChannelWorkPending() const { return m_window->ChannelWorkPending(); }
    // True while an ONVIF camera's information or settings are being read for a dialog.
    bool OnvifReadPending() const { return m_window->OnvifReadPending(); }

    const DialogBuilder& Builder() const { return *m_builder; }
    QWidget* Control(int id) const;
    QTreeView* List() const { return m_list; }
    const DeviceListModel& Model() const { return *m_model; }
    window::WindowModel& Logic() { return *m_window; }
    core::DeviceList& Devices();
    texts::LanguageIndex Language() const { return m_window->Language(); }
    const texts::UiTextTable& Texts() const;
    const std::filesystem::path& SettingsPath() const { return m_window->SettingsPath(); }
    const EmptyListHint& Hint() const { return *m_hint; }
    QLabel* StatusLine() const { return m_statusLine; }
    QLineEdit* FilterBox() const { return m_filter; }
    QProgressBar* Progress() const { return m_progress; }

    // window::WindowView
    void SearchRequested() override;
    void SearchStarted() override;
    void RowsArrived() override;
    void TextsChanged() override;
    void BusyChanged() override;
    void StatusChanged() override;
    void ArrangementChanged() override;
    void ShowMessage(const window::Message& message) override;
    void Ask(const window::Question& question, std::function<void(bool)> answer) override;
    void ShowVersions(std::string_view systemVersion, std::string_view appVersion) override;
    void ShowOnvifInformation(const protocols::DeviceInformation& information) override;
    void OpenNetworkSettings(const window::NetworkSettingsRequest& request) override;
    void ShowAbout() override;
    void OpenClockDialog(const window::MaintenanceDialogRequest& request) override;
    void OpenPasswordDialog(const window::MaintenanceDialogRequest& request) override;
    void AskCredentials(const window::CredentialsRequest& request,
                        std::function<void(std::optional<window::CredentialsEntered>)> answer) override;
    void OpenBatchAddressing(const window::BatchAddressRequest& request) override;

public Q_SLOTS:
    // Reads the rows the view has not drawn yet; clears the view first when the list was emptied.
    void DrawNewRows();

protected:
    // Every way out (Esc, the close box, OK) ends here.
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void CloseSequence();
    // Places what the window has beyond its template: the status line under the buttons.
    void PlaceAddedControls();
    // The rows of the window model for the list's selected rows, in the list's order.
    std::vector<int> SelectedSourceRows() const;
    void OnHeaderClicked(int column);
    // The identity and assignment columns are as wide as their longest cell, so that none is cut.
    void WidenColumn(window::ListColumn column);
    // The maintenance submenu, appended to the context menu when cameras are selected.

    CKorvaneDlgOptions m_options;
    std::unique_ptr<DialogBuilder> m_builder;
    QTreeView* m_list = nullptr;
    DeviceListModel* m_model = nullptr;
    QComboBox* m_languageSelector = nullptr;
    QLabel* m_languageLabel = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_ipMatchButton = nullptr;

    // Declared before the model, which closes it and goes first.
    std::unique_ptr<TaskRunner> m_tasks;
    std::unique_ptr<window::WindowModel> m_window;
    // Why a search found nothing, inside the empty list.
    EmptyListHint* m_hint = nullptr;
    bool m_busyCursor = false;
    QLabel* m_statusLine = nullptr;
    QLineEdit* m_filter = nullptr;
    ArrangedRowsModel* m_arranged = nullptr;
    QProgressBar* m_progress = nullptr;
    // A search's time: when it runs out, the status line says what the search found.
    QTimer* m_searchTimer = nullptr;
};

}  // namespace korvane::ui

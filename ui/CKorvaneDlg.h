#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "devicelist/DeviceList.h"
#include "texts/UiTexts.h"
#include "ui/NetworkSettingsTarget.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace korvane::ui {

class EmptyListHint;

class DialogBuilder;

// What the main window reaches outside itself; tests replace these.
struct CKorvaneDlgOptions {
    // sys.ini; empty: beside the executable, or the user's configuration folder.
    std::filesystem::path settingsPath;
    // Opens a camera's web page; default: the desktop's browser.
    std::function<void(const QUrl&)> openUrl;
    // Starts a fixed command without a shell and returns at once; default: QProcess, stopped after
    // 15 s at most.
    std::function<void(const QString& program, const QStringList& arguments)> runCommand;
    // The user name and password that IP match sends; default: sys.ini and the password store.
    // Called on a background thread (a locked keyring can take many seconds); it must not touch
    // the window.
    std::function<devicelist::Credentials()> ipMatchCredentials;
    devicelist::DeviceListOptions deviceListOptions;
    // How long after a search an empty list gets its hint.
    int emptyListHintDelayMs = 3500;
};

// Dialog 102: the list of cameras found, the language selector, the IP-match button and the logo.
// It owns the device list, draws its rows and forwards the user's commands to it.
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
    std::optional<std::string> HolderOfNewAddress(const device::DeviceRecord& record, int row) override;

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

    const DialogBuilder& Builder() const { return *m_builder; }
    QWidget* Control(int id) const;
    QTreeWidget* List() const { return m_list; }
    devicelist::DeviceList& Devices() { return *m_devices; }
    texts::LanguageIndex Language() const { return m_language; }
    const texts::UiTextTable& Texts() const { return m_texts; }
    const std::filesystem::path& SettingsPath() const { return m_settingsPath; }
    const EmptyListHint& Hint() const { return *m_hint; }

public Q_SLOTS:
    // Reads the rows the view has not drawn yet; clears the view first when the list was emptied.
    void DrawNewRows();

protected:
    // Every way out (Esc, the close box, OK) ends here.
    void done(int result) override;

private:
    // A camera found again after a background read: protocol and identifier and address.
    struct CameraIdentity {
        std::int32_t protocol = 0;
        std::string p2pId;
        std::string ip;
        std::uint64_t generation = 0;
        int row = -1;
    };
    struct CallbackRelay;

    void OnInitDialog();
    void CloseSequence();
    void StartCredentialsRead();
    void OnCredentialsRead(const std::optional<devicelist::Credentials>& credentials);
    void MatchRow(int row, const devicelist::Credentials& credentials);
    void OnMovePlanned(const device::DeviceEntry& entry, const std::optional<device::DeviceRecord>& planned);

    CKorvaneDlgOptions m_options;
    std::filesystem::path m_settingsPath;
    texts::UiTextTable m_texts{};
    texts::LanguageIndex m_language = 0;
    std::unique_ptr<DialogBuilder> m_builder;
    QTreeWidget* m_list = nullptr;
    QComboBox* m_languageSelector = nullptr;
    QLabel* m_languageLabel = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_ipMatchButton = nullptr;

    std::unique_ptr<devicelist::DeviceList> m_devices;
    std::atomic<bool> m_drawPending{false};
    std::uint64_t m_drawnGeneration = 0;
    std::size_t m_drawnCount = 0;
    // Why a search found nothing, inside the empty list.
    EmptyListHint* m_hint = nullptr;

    std::optional<devicelist::Credentials> m_credentials;
    bool m_readingCredentials = false;
    std::optional<CameraIdentity> m_pendingMatch;
    // Shared with background threads, which post their results only while the window exists.
    std::shared_ptr<CallbackRelay> m_relay;
    // IP match asks the segment which host numbers are taken, which takes up to seconds.
    std::thread m_planning;
    bool m_planBusy = false;
};

}  // namespace korvane::ui

#pragma once

#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "core/Diagnosis.h"
#include "faces/win32/Dialog.h"
#include "faces/win32/TaskRunner.h"
#include "window/WindowModel.h"
#include "window/WindowView.h"

namespace korvane::win32 {

// What the main window reaches outside itself; tests replace these.
struct MainWindowOptions {
    // sys.ini; empty: beside the executable, or the user's configuration folder.
    std::filesystem::path settingsPath;
    core::DeviceListOptions deviceListOptions;
    // What the empty list's hint knows of the computer's network set-up, off the window thread.
    // Default: core::ReadNetworkFacts.
    std::function<core::NetworkFacts()> readNetworkFacts;
    // How long a search has before the status line says what it found and an empty list its hint.
    UINT searchTimeMs = 3500;
    // Where an export of the list goes, asked on the window thread; nullopt: the person cancelled.
    // Default: the save dialog.
    std::function<std::optional<std::filesystem::path>(window::ExportFormat)> chooseExportFile;
    // The user name and password that IP match sends; default: sys.ini and the password store.
    std::function<device::Credentials()> ipMatchCredentials;
};

// Dialog 102, the program's window: the face of window::WindowModel. It makes the controls from
// the template, forwards the person's input to the model and draws what the model says; the
// list is a report view with owner data in the model's arranged order. Window thread only.
class MainWindow : public Dialog, public window::WindowView {
public:
    static constexpr int kIdList = 1001;
    static constexpr int kIdLanguage = 1004;
    static constexpr int kIdIpMatch = 1005;
    static constexpr int kIdRefresh = 1006;
    static constexpr int kIdLanguageLabel = 1014;
    static constexpr int kIdLogo = 136;
    // What the window has beyond its template.
    static constexpr int kIdStatus = 2001;
    static constexpr int kIdProgress = 2002;
    static constexpr int kIdFilter = 2003;

    explicit MainWindow(MainWindowOptions options = {});
    ~MainWindow() override;

    // Makes the window (shown) and starts the model's work.
    void Open();
    // The message loop of the program: until the window has gone.
    int Run();
    // For a message taken off the queue: the dialog's keys (Tab, Enter, Esc). True when used.
    bool PreTranslate(MSG& message);

    // The handlers, also reachable by tests.
    void OnCommand(int command);
    void OnCopy();
    void OnExport(window::ExportFormat format);

    window::WindowModel& Logic() { return *m_window; }
    // The list's text of the shown row at `index` (the arranged order) and column.
    std::wstring ListText(int index, int column) const;
    int ListCount() const;
    // The empty list's hint; empty when none is shown.
    const std::string& HintText() const { return m_hint; }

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

protected:
    void Prepare(DialogTemplateBuilder& builder) override;
    void OnInit() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    struct Anchor {
        HWND control;
        RECT base;
        bool growWidth, growHeight, followRight, followBottom;
    };

    void MakeAddedControls();
    void MakeColumns();
    void ApplyTexts();
    void ApplyFont();
    void Layout();
    void Rearrange();
    void SelectionChanged();
    void OnColumnClick(int column);
    void OnContextMenu(POINT at);
    void OnGetDispInfo(NMLVDISPINFOW& info);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
    void WidenIdentityColumn();
    void CheckHint();
    void CloseSequence();
    std::optional<std::filesystem::path> ChooseExportFile(window::ExportFormat format);
    int Say(const std::string& title, const std::string& text, UINT type);

    MainWindowOptions m_options;
    TaskRunner m_tasks;
    std::unique_ptr<window::WindowModel> m_window;
    HWND m_list = nullptr;
    HWND m_status = nullptr;
    HWND m_progress = nullptr;
    HWND m_filter = nullptr;
    HFONT m_font = nullptr;
    HICON m_icon = nullptr;
    SIZE m_baseClient{};
    std::vector<Anchor> m_anchors;
    // The model's rows in the shown order.
    std::vector<int> m_arranged;
    // Selection changes that the window makes itself are not the person's.
    bool m_selecting = false;
    mutable std::wstring m_cellBuffer;
    std::string m_hint;
    unsigned m_searchRound = 0;
    std::size_t m_checkedRows = 0;
    bool m_busyCursor = false;
    bool m_gone = false;
};

}  // namespace korvane::win32

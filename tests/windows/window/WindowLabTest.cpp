// korvane.exe's window under Wine and Xvfb, in the lab beside the Linux camera simulator
// (tests/windows/cameras.json on segment 0, cameras1.json on segment 1), driven as a person does:
// mouse messages at a control's points, keys typed into it, the list read back from the control.
// With KORVANE_SCREENSHOTS set to a folder, the Screenshots case photographs the window there in
// the four languages.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "faces/win32/MainWindow.h"
#include "faces/win32/NetCfgDialog.h"
#include "faces/win32/Wide.h"
#include "settings/Settings.h"
#include "tests/windows/window/WindowPicture.h"
#include "texts/AddedTexts.h"
#include "texts/SharedAddressTexts.h"
#include "texts/UiTexts.h"
#include "window/ContextMenu.h"

namespace korvane::win32 {
namespace {

using namespace std::chrono_literals;

constexpr int kEnglish = 2;
constexpr int kGerman = 3;

// Steps that run from a thread timer, so that they also go on inside a menu's or a dialog's own
// message loop; each returns true when done, and the next one starts.
class Driver {
public:
    using Step = std::function<bool()>;

    // `limit` after steps were given to an idle driver, they stop and every menu and dialog they
    // wait in is closed, so that a step that never comes true fails its case instead of hanging it.
    explicit Driver(std::chrono::milliseconds limit = std::chrono::seconds(20))
        : m_limit(limit), m_deadline(std::chrono::steady_clock::now() + limit) {
        s_current = this;
        m_timer = SetTimer(nullptr, 0, 25, &Driver::Tick);
    }
    ~Driver() {
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    void Then(Step step) {
        if (m_steps.empty()) m_deadline = std::chrono::steady_clock::now() + m_limit;
        m_steps.push_back(std::move(step));
    }
    bool Done() const { return m_steps.empty(); }
    bool TimedOut() const { return m_timedOut; }
    // The texts of the message boxes that were still open at the deadline.
    const std::vector<std::string>& LeftOpen() const { return m_leftOpen; }
    // How many steps have been done.
    int Reached() const { return m_reached; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Driver* self = s_current;
        if (self == nullptr || self->m_running) return;
        if (std::chrono::steady_clock::now() > self->m_deadline) {
            self->m_timedOut = !self->m_steps.empty() || self->m_timedOut;
            self->m_steps.clear();
            self->CloseWhatWaits();
            return;
        }
        if (self->m_steps.empty()) return;
        self->m_running = true;
        // A step may open a modal loop of its own (a click on OK), in which the timer goes on.
        Step step = self->m_steps.front();
        const bool done = step();
        if (done && !self->m_steps.empty()) {
            self->m_steps.pop_front();
            ++self->m_reached;
        }
        self->m_running = false;
    }

    // A message box left open says why; its text is kept for the case's failure.
    void CloseWhatWaits() {
        EndMenu();
        if (HWND box = MessageBoxOpen(); box != nullptr) {
            wchar_t text[512] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 512);
            m_leftOpen.push_back(Narrow(text));
            EndDialog(box, IDCANCEL);
            return;
        }
        Dialog* open = Dialog::Topmost();
        if (open != nullptr && open->Handle() != nullptr && dynamic_cast<MainWindow*>(open) == nullptr)
            EndDialog(open->Handle(), IDCANCEL);
    }

    // A message box: a dialog of this thread that takes input and is none of ours.
    static HWND MessageBoxOpen() {
        struct Search {
            HWND ours;
            HWND found;
        } search{Dialog::Topmost() != nullptr ? Dialog::Topmost()->Handle() : nullptr, nullptr};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                wchar_t name[16] = {};
                GetClassNameW(window, name, 16);
                if (window != s->ours && IsWindowVisible(window) && IsWindowEnabled(window) &&
                    std::wstring_view(name) == L"#32770")
                    s->found = window;
                return s->found == nullptr;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    static inline Driver* s_current = nullptr;
    std::vector<std::string> m_leftOpen;
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
    int m_reached = 0;
    UINT_PTR m_timer = 0;
    std::deque<Step> m_steps;
    bool m_running = false;
};

void Pump(MainWindow& window) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (window.PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Runs the window until `done` holds; the bound is for a loaded two-core machine: a search takes
// three seconds, a change's check a few more.
bool RunUntil(MainWindow& window, const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Pump(window);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

POINT Center(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void Click(HWND control, POINT at, bool right = false) {
    const LPARAM point = MAKELPARAM(at.x, at.y);
    PostMessageW(control, WM_MOUSEMOVE, 0, point);
    PostMessageW(control, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, point);
    PostMessageW(control, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, point);
}

void ClickControl(HWND control) {
    RECT rect;
    GetClientRect(control, &rect);
    Click(control, Center(rect));
}

void Type(HWND control, std::wstring_view text) {
    for (const wchar_t c : text) PostMessageW(control, WM_CHAR, c, 1);
}

// A key with Ctrl held, as the thread's key state says while it is handled.
void PressWithCtrl(MainWindow& window, HWND control, WORD key) {
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    PostMessageW(control, WM_KEYDOWN, key, 1);
    PostMessageW(control, WM_KEYUP, key, 0xC0000001);
    Pump(window);
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
}

std::string Text(HWND control) {
    wchar_t buffer[512] = {};
    GetWindowTextW(control, buffer, 512);
    return Narrow(buffer);
}

std::string HeaderText(HWND list, int column) {
    wchar_t buffer[256] = {};
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 256;
    ListView_GetColumn(list, column, &item);
    return Narrow(buffer);
}

// The list as the control shows it, read back through LVM_GETITEMTEXTW.
std::vector<std::string> Column(HWND list, int column) {
    std::vector<std::string> cells;
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row) {
        wchar_t buffer[512] = {};
        ListView_GetItemText(list, row, column, buffer, 512);
        cells.push_back(Narrow(buffer));
    }
    return cells;
}

int RowOf(HWND list, const std::string& address) {
    const auto cells = Column(list, static_cast<int>(window::ListColumn::Address));
    const auto found = std::find(cells.begin(), cells.end(), address);
    return found == cells.end() ? -1 : static_cast<int>(found - cells.begin());
}

void ClickRow(HWND list, int row, bool right = false) {
    RECT rect{};
    ListView_GetItemRect(list, row, &rect, LVIR_LABEL);
    Click(list, {rect.left + 4, Center(rect).y}, right);
}

// The fields of an address control, left to right.
std::vector<HWND> Fields(HWND address) {
    std::vector<std::pair<LONG, HWND>> fields;
    for (HWND field = GetWindow(address, GW_CHILD); field != nullptr; field = GetWindow(field, GW_HWNDNEXT)) {
        RECT rect;
        GetWindowRect(field, &rect);
        fields.emplace_back(rect.left, field);
    }
    std::sort(fields.begin(), fields.end());
    std::vector<HWND> ordered;
    for (const auto& field : fields) ordered.push_back(field.second);
    return ordered;
}

// Steps that type over each field of an address control: a double click on its number, then the
// new number key by key.
void TypeAddress(Driver& driver, std::function<HWND()> control, std::vector<std::wstring> numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        driver.Then([control, i] {
            const std::vector<HWND> fields = Fields(control());
            if (fields.size() != 4) return false;
            RECT rect;
            GetClientRect(fields[i], &rect);
            const LPARAM point = MAKELPARAM(rect.right / 2, rect.bottom / 2);
            PostMessageW(fields[i], WM_LBUTTONDOWN, MK_LBUTTON, point);
            PostMessageW(fields[i], WM_LBUTTONUP, 0, point);
            PostMessageW(fields[i], WM_LBUTTONDBLCLK, MK_LBUTTON, point);
            PostMessageW(fields[i], WM_LBUTTONUP, 0, point);
            return true;
        });
        for (const wchar_t key : numbers[i]) {
            driver.Then([key] {
                PostMessageW(GetFocus(), WM_CHAR, key, 1);
                return true;
            });
        }
    }
}

HWND OpenMenu();

// A step that picks `command` in the context menu once it is open, by the keys a person would
// press: down to the entry, then Enter.
void ChooseFromMenu(Driver& driver, MainWindow& window, int command) {
    const auto entries = window::ContextMenuItems(window.Logic());
    const auto chosen = std::find_if(entries.begin(), entries.end(),
                                     [&](const auto& entry) { return entry.command == command; });
    ASSERT_NE(chosen, entries.end()) << command;
    // Separators are passed over by the keys.
    const int downs = static_cast<int>(std::count_if(entries.begin(), chosen + 1, [](const auto& entry) {
        return entry.command != 0 || !entry.submenu.empty();
    }));
    driver.Then([downs] {
        HWND menu = OpenMenu();
        if (menu == nullptr) return false;
        for (int i = 0; i < downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 1);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 1);
        return true;
    });
}

HWND OpenMenu() {
    for (HWND menu = FindWindowW(L"#32768", nullptr); menu != nullptr;
         menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) {
        if (IsWindowVisible(menu)) return menu;
    }
    return nullptr;
}

std::string Clipboard(HWND owner) {
    std::string text;
    if (!OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = Narrow(static_cast<const wchar_t*>(GlobalLock(data)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

std::filesystem::path SettingsFile(texts::LanguageIndex language) {
    const auto folder = std::filesystem::temp_directory_path() / "korvane-window-test";
    std::filesystem::create_directories(folder);
    const auto file = folder / "sys.ini";
    std::filesystem::remove(file);
    settings::SaveLanguageSetting(file, language);
    return file;
}

const texts::UiTextTable& TextsOf(texts::LanguageIndex language) {
    static texts::UiTextTable tables[texts::kLanguageCount];
    texts::FillUiTexts(tables[language], language);
    return tables[language];
}

class WindowLab : public testing::Test {
protected:
    void Open(texts::LanguageIndex language = kEnglish) {
        MainWindowOptions options;
        options.settingsPath = SettingsFile(language);
        options.ipMatchCredentials = [] { return device::Credentials{}; };
        options.chooseExportFile = [this](window::ExportFormat) { return m_exportTo; };
        m_window = std::make_unique<MainWindow>(std::move(options));
        m_window->Open();
        m_list = m_window->Control(MainWindow::kIdList);
    }
    // Every camera of both segments: DH, MO_I, ONVIF, the foreign-subnet one, the second segment's.
    bool AllCamerasListed() {
        return RunUntil(*m_window, [&] { return ListView_GetItemCount(m_list) >= 5; });
    }
    void TearDown() override { m_window.reset(); }

    std::unique_ptr<MainWindow> m_window;
    HWND m_list = nullptr;
    std::optional<std::filesystem::path> m_exportTo;
};

TEST_F(WindowLab, ListsTheCamerasOfAllThreeProtocolsAndSortsByAHeaderClick) {
    Open();
    ASSERT_TRUE(AllCamerasListed()) << ListView_GetItemCount(m_list) << " rows";
    const int address = static_cast<int>(window::ListColumn::Address);
    const int protocol = static_cast<int>(window::ListColumn::Protocol);
    for (const char* shown : {"192.168.1.20:80", "192.168.1.21:80", "192.168.1.22:80", "10.1.7.8:80"})
        EXPECT_GE(RowOf(m_list, shown), 0) << shown;
    EXPECT_EQ(Column(m_list, protocol)[static_cast<std::size_t>(RowOf(m_list, "192.168.1.22:80"))], "ONVIF");
    EXPECT_EQ(
        Column(m_list,
               static_cast<int>(
                   window::ListColumn::Name))[static_cast<std::size_t>(RowOf(m_list, "192.168.1.20:80"))],
        "DH \xe7\x9b\xb8\xe6\x9c\xba");
    const auto identities = Column(m_list, static_cast<int>(window::ListColumn::Identity));
    EXPECT_NE(std::find(identities.begin(), identities.end(), "DHFOREIGN0001"), identities.end());

    HWND header = ListView_GetHeader(m_list);
    RECT item{};
    Header_GetItemRect(header, address, &item);
    Click(header, Center(item));
    Pump(*m_window);
    std::vector<std::string> shown = Column(m_list, address);
    std::vector<std::string> local(shown.begin(), shown.end());
    local.erase(std::remove_if(local.begin(), local.end(),
                               [](const std::string& a) { return a.find(':') == std::string::npos; }),
                local.end());
    EXPECT_EQ(local, (std::vector<std::string>{"10.1.7.8:80", "192.168.1.20:80", "192.168.1.21:80",
                                               "192.168.1.22:80"}));
    // A second click turns the order round.
    Click(header, Center(item));
    Pump(*m_window);
    std::vector<std::string> reversed = Column(m_list, address);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, shown);
}

TEST_F(WindowLab, TheFilterBoxNarrowsTheList) {
    Open();
    ASSERT_TRUE(AllCamerasListed());
    HWND filter = m_window->Control(MainWindow::kIdFilter);
    ClickControl(filter);
    Type(filter, L"onvif");
    ASSERT_TRUE(RunUntil(
        *m_window, [&] { return ListView_GetItemCount(m_list) == 1; }, 5s))
        << ListView_GetItemCount(m_list);
    EXPECT_EQ(Column(m_list, static_cast<int>(window::ListColumn::Address)).front(), "192.168.1.22:80");
    // Emptied, every row is back.
    SetWindowTextW(filter, L"");
    ASSERT_TRUE(RunUntil(
        *m_window, [&] { return ListView_GetItemCount(m_list) >= 5; }, 5s));
}

TEST_F(WindowLab, CtrlAThenCtrlCCopiesEveryRowAsUnicodeText) {
    Open();
    ASSERT_TRUE(AllCamerasListed());
    ClickRow(m_list, 0);
    Pump(*m_window);
    PressWithCtrl(*m_window, m_list, 'A');
    EXPECT_EQ(m_window->Logic().Selection().size(), static_cast<std::size_t>(ListView_GetItemCount(m_list)));
    PressWithCtrl(*m_window, m_list, 'C');
    const std::string copied = Clipboard(m_window->Handle());
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), ListView_GetItemCount(m_list)) << copied;
    // The DH camera's line, its Chinese name intact, then its record's fields.
    EXPECT_NE(copied.find("DH \xe7\x9b\xb8\xe6\x9c\xba\t192.168.1.20:80\t"), std::string::npos) << copied;
    EXPECT_NE(copied.find("\t192.168.1.20\t255.255.255.0\t"), std::string::npos) << copied;
    EXPECT_NE(copied.find("\r\n"), std::string::npos);
}

TEST_F(WindowLab, TheLanguageComboShowsEveryTextAnew) {
    Open(kEnglish);
    ASSERT_TRUE(AllCamerasListed());
    EXPECT_EQ(Text(m_window->Control(MainWindow::kIdRefresh)), TextsOf(kEnglish).Slot(6));
    HWND language = m_window->Control(MainWindow::kIdLanguage);
    ClickControl(language);
    Pump(*m_window);
    PostMessageW(language, WM_KEYDOWN, VK_DOWN, 1);
    PostMessageW(language, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(RunUntil(
        *m_window, [&] { return m_window->Logic().Language() == kGerman; }, 5s));
    const texts::UiTextTable& german = TextsOf(kGerman);
    EXPECT_EQ(Text(m_window->Handle()), german.Slot(4));
    EXPECT_EQ(Text(m_window->Control(MainWindow::kIdLanguageLabel)), german.Slot(5));
    EXPECT_EQ(Text(m_window->Control(MainWindow::kIdRefresh)), german.Slot(6));
    EXPECT_EQ(Text(m_window->Control(MainWindow::kIdIpMatch)), german.Slot(7));
    EXPECT_EQ(HeaderText(m_list, 0), german.Slot(0));
    EXPECT_EQ(HeaderText(m_list, static_cast<int>(window::ListColumn::Mac)),
              texts::AddedColumnHeader(kGerman, texts::AddedColumnText::Mac));
    EXPECT_EQ(HeaderText(m_list, static_cast<int>(window::ListColumn::SharedAddress)),
              texts::SharedAddressHeader(kGerman));
    EXPECT_EQ(Text(m_window->Control(MainWindow::kIdStatus)),
              window::StatusText(m_window->Logic().CurrentStatus(), kGerman));
    // The list is searched anew, in the new language.
    EXPECT_TRUE(AllCamerasListed());
}

// Last: it moves a camera of the simulator, which the cases above list as it was.
TEST_F(WindowLab, NetworkSettingsFromTheMenuTakeAnAddressTypedByKeys) {
    Open();
    ASSERT_TRUE(AllCamerasListed());
    const int row = RowOf(m_list, "192.168.1.20:80");
    ASSERT_GE(row, 0);
    ClickRow(m_list, row);
    Pump(*m_window);
    ASSERT_EQ(m_window->Logic().Selection().size(), 1u);

    core::NetworkSettingsForm::AddressFields typed{};
    bool pressedOk = false;
    Driver driver;
    ChooseFromMenu(driver, *m_window, res::kCmdNetworkSettings);
    NetCfgDialog* dialog = nullptr;
    driver.Then([&] {
        dialog = dynamic_cast<NetCfgDialog*>(Dialog::Topmost());
        return dialog != nullptr && IsWindowVisible(dialog->Handle());
    });
    // Each field's number chosen by a double click and typed over, as under Wine the control moves
    // on after three digits without choosing the next field's number. The simulated camera has no
    // gateway; the change needs one in its subnet.
    TypeAddress(driver, [&] { return dialog->Control(NetCfgDialog::kIdIp); }, {L"192", L"168", L"1", L"50"});
    TypeAddress(driver, [&] { return dialog->Control(NetCfgDialog::kIdGateway); },
                {L"192", L"168", L"1", L"1"});
    driver.Then([&] {
        typed = dialog->AddressFields(NetCfgDialog::kIdIp);
        pressedOk = true;
        ClickControl(dialog->Control(NetCfgDialog::kIdOk));
        return true;
    });
    ClickRow(m_list, row, true);
    ASSERT_TRUE(RunUntil(
        *m_window, [&] { return driver.Done(); }, 25s));
    ASSERT_FALSE(driver.TimedOut()) << "stopped after step " << driver.Reached();
    EXPECT_TRUE(pressedOk);
    EXPECT_EQ(typed, (core::NetworkSettingsForm::AddressFields{192, 168, 1, 50}));
    // The camera takes it, as the status line says; after Refresh the list shows it at its new
    // address. Nothing was left to say in a message box.
    HWND status = m_window->Control(MainWindow::kIdStatus);
    ASSERT_TRUE(RunUntil(
        *m_window,
        [&] { return m_window->Logic().CurrentStatus().kind == window::Status::Kind::SettingsTaken; }, 40s))
        << Text(status);
    EXPECT_EQ(Text(status), "192.168.1.20 took the new network settings.");
    ChooseFromMenu(driver, *m_window, res::kCmdRefresh);
    ClickRow(m_list, RowOf(m_list, "192.168.1.21:80"), true);
    ASSERT_TRUE(RunUntil(
        *m_window, [&] { return driver.Done(); }, 25s));
    ASSERT_FALSE(driver.TimedOut());
    EXPECT_TRUE(RunUntil(*m_window, [&] { return RowOf(m_list, "192.168.1.50:80") >= 0; })) << Text(status);
    EXPECT_TRUE(driver.LeftOpen().empty()) << driver.LeftOpen().front();
}

// Pictures for the documentation (scripts/screenshots.sh), only when asked for.
TEST_F(WindowLab, Screenshots) {
    const char* folder = std::getenv("KORVANE_SCREENSHOTS");
    if (folder == nullptr) GTEST_SKIP() << "KORVANE_SCREENSHOTS is not set";
    static constexpr const char* kTags[] = {"zh-hans", "zh-hant", "en", "de"};
    for (texts::LanguageIndex language = 0; language < texts::kLanguageCount; ++language) {
        const std::filesystem::path out(folder);
        const std::string tag = kTags[language];
        const auto picture = [&](const char* what) {
            return (out / ("win32-" + std::string(what) + "-" + tag + ".png")).string();
        };
        Open(language);
        ASSERT_TRUE(AllCamerasListed());
        ASSERT_TRUE(RunUntil(*m_window, [&] {
            return m_window->Logic().CurrentStatus().kind == window::Status::Kind::Found;
        }));
        SetWindowPos(m_window->Handle(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
        RunUntil(
            *m_window, [] { return false; }, 300ms);
        EXPECT_TRUE(wintest::SaveWindowPicture(m_window->Handle(), picture("main")));

        // A datagram camera in the segment: its dialog opens without asking the camera first.
        const auto protocols = Column(m_list, static_cast<int>(window::ListColumn::Protocol));
        const auto addresses = Column(m_list, static_cast<int>(window::ListColumn::Address));
        int row = -1;
        for (std::size_t i = 0; i < protocols.size() && row < 0; ++i) {
            if (protocols[i] != "ONVIF" && addresses[i].find(':') != std::string::npos)
                row = static_cast<int>(i);
        }
        ASSERT_GE(row, 0);
        ClickRow(m_list, row);
        Pump(*m_window);
        // The menu with its Maintenance submenu open (greyed for a datagram camera, saying why).
        const auto entries = window::ContextMenuItems(m_window->Logic());
        const auto maintenance = std::find_if(entries.begin(), entries.end(),
                                              [](const auto& entry) { return !entry.submenu.empty(); });
        ASSERT_NE(maintenance, entries.end());
        const int downs =
            static_cast<int>(std::count_if(entries.begin(), maintenance + 1, [](const auto& entry) {
                return entry.command != 0 || !entry.submenu.empty();
            }));
        Driver driver;
        int waited = 0;
        driver.Then([&] {
            HWND menu = OpenMenu();
            if (menu == nullptr) return false;
            for (int i = 0; i < downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 1);
            PostMessageW(menu, WM_KEYDOWN, VK_RIGHT, 1);
            return true;
        });
        driver.Then([&] {
            if (++waited < 8) return false;
            RECT area;
            GetWindowRect(m_window->Handle(), &area);
            for (HWND menu = FindWindowW(L"#32768", nullptr); menu != nullptr;
                 menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) {
                if (!IsWindowVisible(menu)) continue;
                RECT menuRect;
                GetWindowRect(menu, &menuRect);
                UnionRect(&area, &area, &menuRect);
            }
            EXPECT_TRUE(wintest::SaveScreenPicture(area, picture("menu")));
            EndMenu();
            return true;
        });
        RECT rect{};
        ListView_GetItemRect(m_list, row, &rect, LVIR_LABEL);
        POINT at{rect.left + 40, Center(rect).y};
        ClientToScreen(m_list, &at);
        SetCursorPos(at.x, at.y);
        ClickRow(m_list, row, true);
        ASSERT_TRUE(RunUntil(
            *m_window, [&] { return driver.Done(); }, 10s));

        // Each dialog as the command opens it, photographed once it has drawn itself, then cancelled.
        const auto photograph = [&](int command, const char* name) {
            Driver dialogs;
            int ticks = 0;
            dialogs.Then([&] {
                Dialog* dialog = Dialog::Topmost();
                if (dialog == nullptr || dialog == m_window.get() || !IsWindowVisible(dialog->Handle()) ||
                    ++ticks < 8)
                    return false;
                EXPECT_TRUE(wintest::SaveWindowPicture(dialog->Handle(), picture(name))) << name;
                PostMessageW(dialog->Handle(), WM_COMMAND, IDCANCEL, 0);
                return true;
            });
            m_window->OnCommand(command);
            EXPECT_TRUE(RunUntil(
                *m_window, [&] { return dialogs.Done(); }, 10s))
                << name;
            EXPECT_FALSE(dialogs.TimedOut()) << name;
        };
        photograph(res::kCmdNetworkSettings, "network-settings");
        photograph(res::kCmdBasicInfo, "basic-information");
        photograph(window::kCmdCredentials, "credentials");
        // The clock and the password are an ONVIF camera's.
        for (std::size_t i = 0; i < protocols.size(); ++i) {
            if (protocols[i] != "ONVIF") continue;
            ClickRow(m_list, static_cast<int>(i));
            Pump(*m_window);
            break;
        }
        photograph(window::kCmdSetClock, "set-clock");
        photograph(window::kCmdChangePassword, "change-password");
        // Batch addressing: every row chosen.
        PressWithCtrl(*m_window, m_list, 'A');
        photograph(window::kCmdAssignAddresses, "batch-addressing");
        photograph(res::kCmdAbout, "about");
        m_window.reset();
    }
}

}  // namespace
}  // namespace korvane::win32

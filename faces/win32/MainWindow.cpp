#include "faces/win32/MainWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "faces/win32/AboutDialog.h"
#include "faces/win32/BatchDialog.h"
#include "faces/win32/InfoDialog.h"
#include "faces/win32/MaintenanceDialogs.h"
#include "faces/win32/NetCfgDialog.h"
#include "faces/win32/Wide.h"
#include "texts/AddedTexts.h"
#include "window/ColumnHeaders.h"
#include "window/ContextMenu.h"
#include "window/CopiedRows.h"
#include "window/Message.h"
#include "window/SilenceHintText.h"

namespace korvane::win32 {

namespace {

constexpr int kSlotTitle = 4;
constexpr int kSlotLanguageLabel = 5;
constexpr int kSlotRefresh = 6;
constexpr int kSlotIpMatch = 7;

constexpr UINT_PTR kSearchTimer = 1;
constexpr UINT_PTR kHintTimer = 2;

// How long the window gives its own work at the close before it goes.
constexpr std::chrono::milliseconds kCloseWait{1000};

int PointsToPixels(int points, HWND window) {
    HDC dc = GetDC(window);
    const int pixels = MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(window, dc);
    return pixels;
}

window::WindowModelOptions ModelOptions(const MainWindowOptions& options) {
    window::WindowModelOptions model;
    model.settingsPath = options.settingsPath;
    model.ipMatchCredentials = options.ipMatchCredentials;
    model.deviceListOptions = options.deviceListOptions;
    return model;
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options)
    : Dialog(res::Dialog(res::kDlgMain), 0), m_options(std::move(options)) {
    m_window = std::make_unique<window::WindowModel>(ModelOptions(m_options), m_tasks, *this);
    // The template is built in the language the model starts in, so that its face fits the texts.
    SetLanguage(m_window->Language());
    if (!m_options.readNetworkFacts) {
        core::NetworkFactsOptions facts;
        facts.searchPortBase = m_window->SearchPortBase();
        m_options.readNetworkFacts = [facts] { return core::ReadNetworkFacts(facts); };
    }
    m_window->Rows().SetWatcher([this](const window::ShownRows::Change&, bool before) {
        if (!before) Rearrange();
    });
}

MainWindow::~MainWindow() {
    CloseSequence();
    m_window->Rows().SetWatcher({});
    if (Handle() != nullptr) DestroyWindow(Handle());
    if (m_font != nullptr) DeleteObject(m_font);
    if (m_icon != nullptr) DestroyIcon(m_icon);
}

void MainWindow::Prepare(DialogTemplateBuilder& builder) {
    builder.Resizable();
    builder.AddStyle(kIdList, LVS_OWNERDATA);
}

void MainWindow::Open() {
    CreateModeless(nullptr);
    ShowWindow(Handle(), SW_SHOW);
    m_window->Start();
}

int MainWindow::Run() {
    MSG message;
    while (!m_gone && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

bool MainWindow::PreTranslate(MSG& message) {
    return Handle() != nullptr && IsDialogMessageW(Handle(), &message);
}

void MainWindow::OnInit() {
    m_tasks.SetWindow(Handle());
    m_list = Control(kIdList);
    const Picture icon(res::kIconMain);
    m_icon = icon.MakeIcon();
    if (m_icon != nullptr) {
        SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    ListView_SetExtendedListViewStyle(m_list,
                                      LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
    // The columns stay in the list's order: no drag and drop of headers.
    ListView_SetExtendedListViewStyleEx(m_list, LVS_EX_HEADERDRAGDROP, 0);
    MakeColumns();
    HWND language = Control(kIdLanguage);
    for (const auto name : texts::LanguageNames())
        SendMessageW(language, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(name).c_str()));
    SendMessageW(language, CB_SETCURSEL, static_cast<WPARAM>(m_window->Language()), 0);
    MakeAddedControls();
    ApplyTexts();
    Layout();
}

void MainWindow::MakeColumns() {
    for (int column = 0; column < window::kListColumns; ++column) {
        LVCOLUMNW item{};
        item.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        item.cx = static_cast<int>(window::ColumnWidth(static_cast<window::ListColumn>(column)) * DpiScale());
        item.pszText = const_cast<wchar_t*>(L"");
        item.iSubItem = column;
        ListView_InsertColumn(m_list, column, &item);
    }
}

void MainWindow::MakeAddedControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
    m_status = CreateWindowExW(WS_EX_STATICEDGE, L"STATIC", L"",
                               WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE, 0, 0,
                               0, 0, Handle(), reinterpret_cast<HMENU>(kIdStatus), instance, nullptr);
    m_progress = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_MARQUEE, 0, 0, 0, 0, Handle(),
                                 reinterpret_cast<HMENU>(kIdProgress), instance, nullptr);
    m_filter =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                        0, 0, 0, 0, Handle(), reinterpret_cast<HMENU>(kIdFilter), instance, nullptr);
    for (HWND control : {m_status, m_progress, m_filter})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // The template's layout with the status line under it is the smallest size; the list grows
    // with the window, the controls under it follow the bottom, the buttons also the right.
    RECT client;
    GetClientRect(Handle(), &client);
    const int statusRoom = DluToPixelsY(14);
    RECT window;
    GetWindowRect(Handle(), &window);
    SetWindowPos(Handle(), nullptr, 0, 0, window.right - window.left, window.bottom - window.top + statusRoom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(Handle(), &client);
    m_baseClient = {client.right, client.bottom};
    const auto anchor = [&](int id, bool growWidth, bool growHeight, bool followRight, bool followBottom) {
        HWND control = Control(id);
        RECT rect;
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&rect), 2);
        m_anchors.push_back({control, rect, growWidth, growHeight, followRight, followBottom});
    };
    anchor(kIdList, true, true, false, false);
    anchor(kIdLanguage, false, false, false, true);
    anchor(kIdLanguageLabel, false, false, false, true);
    anchor(kIdIpMatch, false, false, true, true);
    anchor(kIdRefresh, false, false, true, true);
}

void MainWindow::Layout() {
    if (m_status == nullptr) return;
    RECT client;
    GetClientRect(Handle(), &client);
    const int dx = std::max<int>(0, client.right - m_baseClient.cx);
    const int dy = std::max<int>(0, client.bottom - m_baseClient.cy);
    HDWP moves = BeginDeferWindowPos(static_cast<int>(m_anchors.size()) + 3);
    for (const Anchor& anchor : m_anchors) {
        RECT rect = anchor.base;
        if (anchor.followRight) OffsetRect(&rect, dx, 0);
        if (anchor.followBottom) OffsetRect(&rect, 0, dy);
        if (anchor.growWidth) rect.right += dx;
        if (anchor.growHeight) rect.bottom += dy;
        moves = DeferWindowPos(moves, anchor.control, nullptr, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int margin = DluToPixelsX(7);
    const int gap = DluToPixelsY(2);
    const int height = DluToPixelsY(10);
    const int top = client.bottom - gap - height;
    int left = margin;
    const bool busy = m_window->CurrentStatus().Busy();
    if (busy) {
        const int barWidth = DluToPixelsX(60);
        moves = DeferWindowPos(moves, m_progress, nullptr, left, top, barWidth, height,
                               SWP_NOZORDER | SWP_NOACTIVATE);
        left += barWidth + gap;
    }
    moves =
        DeferWindowPos(moves, m_status, nullptr, left, top, std::max<int>(0, client.right - margin - left),
                       height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Right of the logo, above the list's right edge.
    const Anchor& list = m_anchors.front();
    const int filterWidth = DluToPixelsX(110);
    const int filterHeight = DluToPixelsY(12);
    RECT logo;
    GetWindowRect(Control(kIdLogo), &logo);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&logo), 2);
    moves = DeferWindowPos(moves, m_filter, nullptr, list.base.right + dx - filterWidth,
                           (logo.top + logo.bottom - filterHeight) / 2, filterWidth, filterHeight,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    EndDeferWindowPos(moves);
    ShowWindow(m_progress, busy ? SW_SHOWNA : SW_HIDE);
    SendMessageW(m_progress, PBM_SETMARQUEE, busy ? TRUE : FALSE, 0);
}

void MainWindow::ApplyFont() {
    // A language of another script needs a face of its own: every control gets it anew.
    const texts::LanguageIndex language = m_window->Language();
    LOGFONTW face{};
    face.lfHeight = -PointsToPixels(Template().pointSize, Handle());
    face.lfWeight = FW_NORMAL;
    face.lfCharSet = DEFAULT_CHARSET;
    const std::wstring name = DialogFace(Template(), language);
    wcsncpy(face.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&face);
    for (HWND child = GetWindow(Handle(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (m_font != nullptr) DeleteObject(m_font);
    m_font = font;
}

void MainWindow::ApplyTexts() {
    const texts::UiTextTable& table = m_window->Texts();
    const texts::LanguageIndex language = m_window->Language();
    for (int column = 0; column < window::kListColumns; ++column) {
        std::wstring text = Widen(window::ColumnHeader(static_cast<window::ListColumn>(column), language));
        LVCOLUMNW item{};
        item.mask = LVCF_TEXT;
        item.pszText = text.data();
        ListView_SetColumn(m_list, column, &item);
    }
    SendMessageW(m_filter, EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(Widen(texts::FilterPlaceholder(language)).c_str()));
    SetText(kIdLanguageLabel, table.Slot(kSlotLanguageLabel));
    SetText(kIdRefresh, table.Slot(kSlotRefresh));
    SetText(kIdIpMatch, table.Slot(kSlotIpMatch));
    SetTitle(table.Slot(kSlotTitle));
}

bool MainWindow::OnCommand(int id, int code) {
    switch (id) {
        case kIdRefresh:
            if (code == BN_CLICKED) m_window->Execute(window::Command::Refresh);
            return true;
        case kIdIpMatch:
        case IDOK:
            // Enter presses the default button, IP match.
            if (code == BN_CLICKED) m_window->Execute(window::Command::IpMatch);
            return true;
        case kIdLanguage:
            if (code == CBN_SELCHANGE) {
                const auto chosen = SendMessageW(Control(kIdLanguage), CB_GETCURSEL, 0, 0);
                if (chosen >= 0) m_window->ChangeLanguage(static_cast<texts::LanguageIndex>(chosen));
            }
            return true;
        case kIdFilter:
            if (code == EN_CHANGE) {
                m_window->SetFilter(Narrow(TextOf(m_filter)));
            }
            return true;
        case IDCANCEL:
            SendMessageW(Handle(), WM_CLOSE, 0, 0);
            return true;
        default:
            return false;
    }
}

void MainWindow::OnCommand(int command) {
    switch (command) {
        case window::kCmdCopy:
            OnCopy();
            return;
        case window::kCmdExportCsv:
            OnExport(window::ExportFormat::Csv);
            return;
        case window::kCmdExportJson:
            OnExport(window::ExportFormat::Json);
            return;
        default:
            break;
    }
    if (const auto which = window::CommandOfMenuItem(command)) m_window->Execute(*which);
}

bool MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case TaskRunner::kResultsReady:
            m_tasks.RunResults();
            return true;
        case WM_TIMER:
            if (wParam == kSearchTimer) {
                KillTimer(Handle(), kSearchTimer);
                m_window->SearchSettled();
                CheckHint();
            } else if (wParam == kHintTimer) {
                KillTimer(Handle(), kHintTimer);
                CheckHint();
            }
            return true;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->hwndFrom != m_list) return false;
            switch (header->code) {
                case LVN_GETDISPINFOW:
                    OnGetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
                    return true;
                case LVN_ITEMCHANGED:
                case LVN_ODSTATECHANGED:
                    SelectionChanged();
                    return true;
                case LVN_GETINFOTIPW: {
                    auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
                    if (tip->iItem < 0 || static_cast<std::size_t>(tip->iItem) >= m_arranged.size() ||
                        tip->cchTextMax <= 0)
                        return true;
                    const std::wstring text =
                        Widen(m_window->RowToolTip(m_arranged[static_cast<std::size_t>(tip->iItem)]));
                    const std::size_t room = static_cast<std::size_t>(tip->cchTextMax) - 1;
                    const std::size_t size = std::min(room, text.size());
                    std::copy_n(text.c_str(), size, tip->pszText);
                    tip->pszText[size] = L'\0';
                    return true;
                }
                case LVN_COLUMNCLICK:
                    OnColumnClick(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
                    return true;
                case NM_DBLCLK:
                    if (reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem >= 0)
                        m_window->Execute(window::Command::OpenWebPage);
                    return true;
                case LVN_KEYDOWN: {
                    const WORD key = reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey;
                    if (GetKeyState(VK_CONTROL) < 0 && key == 'A') {
                        m_selecting = true;
                        ListView_SetItemState(m_list, -1, LVIS_SELECTED, LVIS_SELECTED);
                        m_selecting = false;
                        SelectionChanged();
                    } else if (GetKeyState(VK_CONTROL) < 0 && key == 'C') {
                        OnCopy();
                    }
                    return true;
                }
                case NM_CUSTOMDRAW:
                    result = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
                    SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, result);
                    result = TRUE;
                    return true;
                default:
                    return false;
            }
        }
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) != m_list) return false;
            OnContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return true;
        case WM_SIZE:
            Layout();
            InvalidateRect(m_list, nullptr, TRUE);
            return true;
        case WM_GETMINMAXINFO:
            if (m_baseClient.cx > 0) {
                RECT smallest{0, 0, m_baseClient.cx, m_baseClient.cy};
                AdjustWindowRectEx(&smallest, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)),
                                   FALSE, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
                auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
                limits->ptMinTrackSize = {smallest.right - smallest.left, smallest.bottom - smallest.top};
            }
            return true;
        case WM_DPICHANGED: {
            // The dialog manager scales the template's controls; the window takes the size offered.
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(Handle(), nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            ApplyFont();
            Layout();
            return true;
        }
        case WM_SETCURSOR:
            if (!m_busyCursor) return false;
            SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
            SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, TRUE);
            result = TRUE;
            return true;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) != m_status || !m_window->CurrentStatus().Bad()) return false;
            SetTextColor(reinterpret_cast<HDC>(wParam), RGB(160, 0, 0));
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
            result = reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
            return true;
        case WM_CLOSE:
            // The window goes at once, even while an IP match still waits for the segment's answer.
            ShowWindow(Handle(), SW_HIDE);
            CloseSequence();
            DestroyWindow(Handle());
            return true;
        case WM_DESTROY:
            m_gone = true;
            return false;
        default:
            return false;
    }
}

void MainWindow::OnGetDispInfo(NMLVDISPINFOW& info) {
    if ((info.item.mask & LVIF_TEXT) == 0) return;
    m_cellBuffer = ListText(info.item.iItem, info.item.iSubItem);
    info.item.pszText = m_cellBuffer.data();
}

std::wstring MainWindow::ListText(int index, int column) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_arranged.size()) return {};
    return Widen(
        m_window->Cell(m_arranged[static_cast<std::size_t>(index)], static_cast<window::ListColumn>(column)));
}

int MainWindow::ListCount() const {
    return ListView_GetItemCount(m_list);
}

LRESULT MainWindow::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
    if (draw.nmcd.dwDrawStage != CDDS_POSTPAINT || m_hint.empty()) return CDRF_DODEFAULT;
    // The hint inside the list: why it is empty, or along its bottom edge how many were left out.
    RECT area;
    GetClientRect(m_list, &area);
    RECT header;
    GetWindowRect(ListView_GetHeader(m_list), &header);
    area.top += header.bottom - header.top;
    InflateRect(&area, -12, -12);
    SetTextColor(draw.nmcd.hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(draw.nmcd.hdc, TRANSPARENT);
    HGDIOBJ before =
        SelectObject(draw.nmcd.hdc, reinterpret_cast<HFONT>(SendMessageW(m_list, WM_GETFONT, 0, 0)));
    std::wstring text = Widen(m_hint);
    if (ListCount() > 0) {
        DrawTextW(draw.nmcd.hdc, text.c_str(), -1, &area, DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    } else {
        DrawTextW(draw.nmcd.hdc, text.c_str(), -1, &area, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    SelectObject(draw.nmcd.hdc, before);
    return CDRF_DODEFAULT;
}

void MainWindow::Rearrange() {
    if (m_list == nullptr) return;
    m_arranged = m_window->ArrangedRows();
    const std::vector<int>& selected = m_window->Selection();
    m_selecting = true;
    ListView_SetItemCountEx(m_list, static_cast<int>(m_arranged.size()), LVSICF_NOSCROLL);
    ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED);
    for (std::size_t index = 0; index < m_arranged.size(); ++index) {
        if (std::find(selected.begin(), selected.end(), m_arranged[index]) != selected.end())
            ListView_SetItemState(m_list, static_cast<int>(index), LVIS_SELECTED, LVIS_SELECTED);
    }
    m_selecting = false;
    SelectionChanged();
    InvalidateRect(m_list, nullptr, TRUE);
}

void MainWindow::SelectionChanged() {
    if (m_selecting) return;
    std::vector<int> rows;
    for (int index = ListView_GetNextItem(m_list, -1, LVNI_SELECTED); index >= 0;
         index = ListView_GetNextItem(m_list, index, LVNI_SELECTED)) {
        if (static_cast<std::size_t>(index) < m_arranged.size())
            rows.push_back(m_arranged[static_cast<std::size_t>(index)]);
    }
    if (rows != m_window->Selection()) m_window->SetSelection(std::move(rows));
}

void MainWindow::OnColumnClick(int column) {
    const auto chosen = static_cast<window::ListColumn>(column);
    // A second click on the same header turns the order round.
    const bool ascending = m_window->SortColumn() != chosen || !m_window->SortAscending();
    m_window->SortBy(chosen, ascending);
    HWND header = ListView_GetHeader(m_list);
    for (int i = 0; i < window::kListColumns; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, i, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(header, i, &item);
    }
}

void MainWindow::WidenIdentityColumn() {
    // As wide as its longest identity, so that none is cut.
    const int column = static_cast<int>(window::ListColumn::Identity);
    int widest = ListView_GetColumnWidth(m_list, column);
    for (std::size_t index = 0; index < m_arranged.size(); ++index) {
        const std::wstring text = ListText(static_cast<int>(index), column);
        widest = std::max(widest, ListView_GetStringWidth(m_list, text.c_str()) + DluToPixelsX(6));
    }
    ListView_SetColumnWidth(m_list, column, widest);
}

namespace {

HMENU MakeMenu(const std::vector<window::MenuItem>& entries) {
    HMENU menu = CreatePopupMenu();
    for (const window::MenuItem& entry : entries) {
        if (!entry.submenu.empty()) {
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(MakeMenu(entry.submenu)),
                        Widen(entry.text).c_str());
        } else if (entry.command == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED),
                        static_cast<UINT_PTR>(entry.command), Widen(entry.text).c_str());
        }
    }
    return menu;
}

}  // namespace

void MainWindow::OnContextMenu(POINT at) {
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: under the selected row, or the list's corner.
        RECT row{};
        const int selected = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
        if (selected < 0 || !ListView_GetItemRect(m_list, selected, &row, LVIR_LABEL))
            GetClientRect(m_list, &row);
        at = {row.left, row.bottom};
        ClientToScreen(m_list, &at);
    }
    HMENU menu = MakeMenu(window::ContextMenuItems(*m_window));
    const int chosen =
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr);
    DestroyMenu(menu);
    if (chosen != 0) OnCommand(chosen);
}

void MainWindow::OnCopy() {
    std::vector<int> rows;
    for (int index = ListView_GetNextItem(m_list, -1, LVNI_SELECTED); index >= 0;
         index = ListView_GetNextItem(m_list, index, LVNI_SELECTED)) {
        if (static_cast<std::size_t>(index) < m_arranged.size())
            rows.push_back(m_arranged[static_cast<std::size_t>(index)]);
    }
    const std::string text = window::CopiedRowsText(*m_window, rows);
    if (text.empty()) return;
    // Windows' text on the clipboard ends its lines in CR LF.
    std::wstring wide;
    for (const wchar_t c : Widen(text)) {
        if (c == L'\n') wide += L'\r';
        wide += c;
    }
    if (!OpenClipboard(Handle())) return;
    EmptyClipboard();
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::copy_n(wide.c_str(), wide.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    }
    CloseClipboard();
    m_window->NoteCopied(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
}

void MainWindow::OnExport(window::ExportFormat format) {
    const std::optional<std::filesystem::path> path =
        m_options.chooseExportFile ? m_options.chooseExportFile(format) : ChooseExportFile(format);
    if (path) m_window->ExportList(format, *path);
}

std::optional<std::filesystem::path> MainWindow::ChooseExportFile(window::ExportFormat format) {
    const bool json = format == window::ExportFormat::Json;
    std::wstring title = Widen(texts::ListMenuEntry(
        m_window->Language(), json ? texts::ListMenuText::ExportJson : texts::ListMenuText::ExportCsv));
    title.erase(std::remove(title.begin(), title.end(), L'\x2026'), title.end());
    std::wstring file(MAX_PATH, L'\0');
    const std::wstring_view name = json ? L"cameras.json" : L"cameras.csv";
    std::copy(name.begin(), name.end(), file.begin());
    // Two NULs end the filter list.
    const wchar_t* filter = json ? L"JSON (*.json)\0*.json\0" : L"CSV (*.csv)\0*.csv\0";
    OPENFILENAMEW chooser{};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = Handle();
    chooser.lpstrFilter = filter;
    chooser.lpstrFile = file.data();
    chooser.nMaxFile = static_cast<DWORD>(file.size());
    chooser.lpstrTitle = title.c_str();
    chooser.lpstrDefExt = json ? L"json" : L"csv";
    chooser.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&chooser)) return std::nullopt;
    file.resize(wcslen(file.c_str()));
    return std::filesystem::path(file);
}

void MainWindow::SearchRequested() {
    KillTimer(Handle(), kSearchTimer);
    KillTimer(Handle(), kHintTimer);
    ++m_searchRound;
    m_hint.clear();
    InvalidateRect(m_list, nullptr, TRUE);
}

void MainWindow::SearchStarted() {
    ++m_searchRound;
    m_hint.clear();
    m_checkedRows = 0;
    SetTimer(Handle(), kSearchTimer, m_options.searchTimeMs, nullptr);
}

void MainWindow::RowsArrived() {
    WidenIdentityColumn();
    // The reason why nothing answered goes; the note of rows left out stays.
    if (m_window->Devices().LeftOutCount() == 0 && !m_hint.empty()) {
        m_hint.clear();
        InvalidateRect(m_list, nullptr, TRUE);
    }
}

void MainWindow::CheckHint() {
    const std::shared_ptr<core::DeviceList> devices = m_window->SharedDevices();
    const texts::LanguageIndex language = m_window->Language();
    if (const std::size_t rows = devices->RowCount(); rows > 0) {
        if (const std::size_t leftOut = devices->LeftOutCount(); leftOut > 0) {
            m_hint = texts::ListLimitNote(language, core::kMaxRows, leftOut);
            InvalidateRect(m_list, nullptr, TRUE);
        } else if (rows != m_checkedRows) {
            // Still filling: look again once it has had the same time.
            m_checkedRows = rows;
            SetTimer(Handle(), kHintTimer, m_options.searchTimeMs, nullptr);
        }
        return;
    }
    const unsigned round = m_searchRound;
    m_tasks.Run(
        window::TaskRunner::Order::InOrder, [devices] { return devices->Account(); },
        [this, round](core::SearchAccount account) {
            if (round != m_searchRound) return;
            m_tasks.Run(
                window::TaskRunner::Order::SideBySide,
                [account = std::move(account), read = m_options.readNetworkFacts] {
                    return core::HintFor(account, core::CheckSilence(account, read()));
                },
                [this, round](const std::optional<core::SilenceHint>& hint) {
                    // A row or a new search since the check makes the reason moot.
                    if (!hint || round != m_searchRound || m_window->Devices().RowCount() > 0) return;
                    m_hint = window::SilenceHintText(*hint, m_window->Language());
                    InvalidateRect(m_list, nullptr, TRUE);
                },
                [](const window::TaskFailure&) {});
        },
        [](const window::TaskFailure&) {});
}

void MainWindow::TextsChanged() {
    if (Handle() == nullptr) return;
    ApplyFont();
    ApplyTexts();
    StatusChanged();
    InvalidateRect(m_list, nullptr, TRUE);
}

void MainWindow::StatusChanged() {
    if (m_status == nullptr) return;
    const window::Status& status = m_window->CurrentStatus();
    SetWindowTextW(m_status, Widen(window::StatusText(status, m_window->Language())).c_str());
    Layout();
    InvalidateRect(m_status, nullptr, TRUE);
}

void MainWindow::ArrangementChanged() {
    Rearrange();
}

void MainWindow::BusyChanged() {
    // The person waits for an ONVIF camera's answer before its dialog opens.
    const bool busy = m_window->OnvifReadPending();
    if (busy == m_busyCursor) return;
    m_busyCursor = busy;
    POINT at;
    GetCursorPos(&at);
    SetCursorPos(at.x, at.y);
}

int MainWindow::Say(const std::string& title, const std::string& text, UINT type) {
    return MessageBoxW(Handle(), Widen(text).c_str(), Widen(title).c_str(), type);
}

void MainWindow::ShowMessage(const window::Message& message) {
    const std::string title = window::TitleText(message.title, m_window->Language());
    const std::string text = window::MessageText(message, m_window->Language());
    const UINT icon =
        message.kind == window::Message::Kind::WaitsForRestart ? MB_ICONINFORMATION : MB_ICONWARNING;
    Say(title, text, MB_OK | icon);
}

void MainWindow::Ask(const window::Question& question, std::function<void(bool)> answer) {
    const texts::LanguageIndex language = m_window->Language();
    const int chosen =
        Say(window::QuestionTitle(question, language), window::QuestionText(question, language),
            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    answer(chosen == IDYES);
}

void MainWindow::ShowVersions(std::string_view systemVersion, std::string_view appVersion) {
    InfoDialog dialog(m_window->Language());
    dialog.SetVersions(systemVersion, appVersion);
    dialog.RunModal(Handle());
}

void MainWindow::ShowOnvifInformation(const protocols::DeviceInformation& information) {
    InfoDialog dialog(m_window->Language(), true);
    dialog.SetOnvifInformation(information);
    dialog.RunModal(Handle());
}

void MainWindow::OpenNetworkSettings(const window::NetworkSettingsRequest& request) {
    NetCfgDialog dialog(*m_window, m_window->Language());
    dialog.Open(request);
    dialog.RunModal(Handle());
    m_window->NetworkSettingsClosed();
}

void MainWindow::ShowAbout() {
    AboutDialog dialog(m_window->Language());
    dialog.RunModal(Handle());
}

void MainWindow::OpenClockDialog(const window::MaintenanceDialogRequest& /*request*/) {
    SetClockDialog dialog(*m_window, m_window->Language());
    dialog.RunModal(Handle());
}

void MainWindow::OpenPasswordDialog(const window::MaintenanceDialogRequest& request) {
    ChangePasswordDialog dialog(*m_window, m_window->Language(), request.user);
    dialog.RunModal(Handle());
}

void MainWindow::AskCredentials(const window::CredentialsRequest& request,
                                std::function<void(std::optional<window::CredentialsEntered>)> answer) {
    CredentialsPrompt dialog(request, m_window->Language());
    dialog.RunModal(Handle());
    answer(dialog.TakeEntered());
}

void MainWindow::OpenBatchAddressing(const window::BatchAddressRequest& request) {
    BatchDialog dialog(request, *m_window);
    dialog.RunModal(Handle());
}

void MainWindow::CloseSequence() {
    if (m_window->Closed()) return;
    KillTimer(Handle(), kSearchTimer);
    KillTimer(Handle(), kHintTimer);
    m_window->Close(kCloseWait);
    BusyChanged();
}

}  // namespace korvane::win32

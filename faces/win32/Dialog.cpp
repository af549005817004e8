#include "faces/win32/Dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "faces/win32/Wide.h"
#include "platform/LocalAddressTable.h"

namespace korvane::win32 {

namespace {

thread_local Dialog* t_topmost = nullptr;

}  // namespace

Dialog::Dialog(const res::DialogTemplate& dialog, texts::LanguageIndex language)
    : m_template(dialog), m_language(language) {}

Dialog::~Dialog() {
    if (m_handle != nullptr && !m_modal) DestroyWindow(m_handle);
    if (t_topmost == this) t_topmost = m_below;
}

Dialog* Dialog::Topmost() {
    return t_topmost;
}

INT_PTR Dialog::RunModal(HWND owner) {
    DialogTemplateBuilder builder(m_template, m_language);
    Prepare(builder);
    const std::vector<std::uint16_t> bytes = builder.Build();
    m_modal = true;
    m_below = t_topmost;
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                                owner, &Dialog::Procedure, reinterpret_cast<LPARAM>(this));
    t_topmost = m_below;
    m_handle = nullptr;
    return result;
}

void Dialog::CreateModeless(HWND owner) {
    DialogTemplateBuilder builder(m_template, m_language);
    Prepare(builder);
    const std::vector<std::uint16_t> bytes = builder.Build();
    m_below = t_topmost;
    CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                               owner, &Dialog::Procedure, reinterpret_cast<LPARAM>(this));
}

void Dialog::End(INT_PTR result) {
    if (m_handle == nullptr) return;
    if (m_modal) {
        EndDialog(m_handle, result);
    } else {
        DestroyWindow(m_handle);
    }
}

HWND Dialog::Control(int id) const {
    return m_handle == nullptr ? nullptr : GetDlgItem(m_handle, id);
}

void Dialog::SetText(int id, std::string_view text) {
    if (HWND control = Control(id)) SetWindowTextW(control, Widen(text).c_str());
}

void Dialog::SetTitle(std::string_view text) {
    SetWindowTextW(m_handle, Widen(text).c_str());
}

core::NetworkSettingsForm::AddressFields Dialog::AddressFields(int id) const {
    // The control's four fields are edits of their own, left to right.
    std::vector<std::pair<LONG, HWND>> fields;
    for (HWND child = GetWindow(Control(id), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect;
        GetWindowRect(child, &rect);
        fields.emplace_back(rect.left, child);
    }
    std::sort(fields.begin(), fields.end());
    core::NetworkSettingsForm::AddressFields values{};
    for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        const std::wstring text = TextOf(fields[i].second);
        if (!text.empty()) values[i] = static_cast<int>(wcstol(text.c_str(), nullptr, 10));
    }
    return values;
}

void Dialog::SetAddress(int id, std::string_view text) {
    SendMessageW(Control(id), IPM_SETADDRESS, 0, static_cast<LPARAM>(platform::InetAddr(text)));
}

util::SecretText Dialog::SecretOf(int id) const {
    HWND control = Control(id);
    if (control == nullptr) return {};
    std::wstring typed = TextOf(control);
    std::string narrow = Narrow(typed);
    util::SecretText secret(narrow);
    util::WipeBytes(typed.data(), typed.size() * sizeof(wchar_t));
    util::WipeBytes(narrow.data(), narrow.size());
    return secret;
}

void Dialog::ClearSecret(int id) {
    if (HWND control = Control(id)) SetWindowTextW(control, L"");
}

int Dialog::TextWidth(HWND control) {
    const std::wstring text = TextOf(control);
    HDC dc = GetDC(control);
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return measured.right;
}

void Dialog::FitText(int id) {
    HWND control = Control(id);
    if (control == nullptr) return;
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    const bool button = std::wstring_view(name) == L"Button";
    // A check box's box and the gap before its text.
    const int wanted = TextWidth(control) + (button ? DluToPixelsX(12) : DluToPixelsX(1));
    const auto placeOf = [this](HWND window) {
        RECT rect;
        GetWindowRect(window, &rect);
        MapWindowPoints(nullptr, m_handle, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    RECT rect = placeOf(control);
    int missing = wanted - (rect.right - rect.left);
    if (missing <= 0) return;
    const int margin = DluToPixelsX(2);
    if (!button && (style & SS_TYPEMASK) == SS_RIGHT) {
        const int take = std::min<int>(missing, std::max<int>(0, rect.left - margin));
        rect.left -= take;
        missing -= take;
    }
    if (missing > 0) {
        // Rightwards up to the next control on its line, or the dialog's margin; what is still
        // missing moves that control and those after it over, and the dialog grows.
        RECT client;
        GetClientRect(m_handle, &client);
        LONG limit = client.right - margin;
        std::vector<HWND> after;
        for (HWND other : m_controls) {
            const RECT place = placeOf(other);
            if (other == control || !IsWindowVisible(other) || place.bottom <= rect.top ||
                place.top >= rect.bottom || place.left < rect.right)
                continue;
            limit = std::min<LONG>(limit, place.left - margin);
            after.push_back(other);
        }
        const int take = std::clamp<int>(limit - rect.right, 0, missing);
        rect.right += take;
        missing -= take;
        if (missing > 0) {
            rect.right += missing;
            for (HWND other : after) {
                const RECT place = placeOf(other);
                SetWindowPos(other, nullptr, place.left + missing, place.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            RECT window;
            GetWindowRect(m_handle, &window);
            SetWindowPos(m_handle, nullptr, 0, 0, window.right - window.left + missing,
                         window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT Dialog::DluToPixels(RECT units) const {
    MapDialogRect(m_handle, &units);
    return units;
}

int Dialog::DluToPixelsX(int units) const {
    const RECT rect = DluToPixels({0, 0, units, 0});
    return rect.right;
}

int Dialog::DluToPixelsY(int units) const {
    const RECT rect = DluToPixels({0, 0, 0, units});
    return rect.bottom;
}

double Dialog::DpiScale() const {
    HDC dc = GetDC(m_handle);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(m_handle, dc);
    return dpi / 96.0;
}

void Dialog::Attach(HWND window) {
    m_handle = window;
    t_topmost = this;
    m_controls.clear();
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        m_controls.push_back(child);
    for (std::size_t i = 0; i < m_template.controls.size() && i < m_controls.size(); ++i) {
        const res::ControlTemplate& control = m_template.controls[i];
        if (control.kind != res::ControlKind::Bitmap && control.kind != res::ControlKind::Icon) continue;
        int image = 0;
        std::from_chars(control.text.data(), control.text.data() + control.text.size(), image);
        auto picture = std::make_unique<Picture>(image);
        // As a picture static does, the control takes its picture's size.
        const double scale = DpiScale();
        SetWindowPos(m_controls[i], nullptr, 0, 0, static_cast<int>(picture->Width() * scale + 0.5),
                     static_cast<int>(picture->Height() * scale + 0.5),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_pictures[m_controls[i]] = std::move(picture);
    }
}

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Dialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->Attach(window);
    }
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) return FALSE;
    const INT_PTR result = self->Dispatch(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_handle = nullptr;
        if (t_topmost == self) t_topmost = self->m_below;
    }
    return result;
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = 0;
    if (OnMessage(message, wParam, lParam, result)) return result;
    switch (message) {
        case WM_INITDIALOG:
            OnInit();
            return TRUE;
        case WM_COMMAND:
            if (OnCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
            if (LOWORD(wParam) == IDCANCEL) {
                End(IDCANCEL);
                return TRUE;
            }
            return FALSE;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            const auto picture = m_pictures.find(item->hwndItem);
            if (picture == m_pictures.end()) return FALSE;
            FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            picture->second->Draw(item->hDC, {item->rcItem.left, item->rcItem.top}, DpiScale());
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace korvane::win32

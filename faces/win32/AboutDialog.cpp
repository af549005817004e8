#include "faces/win32/AboutDialog.h"

#include <algorithm>

namespace korvane::win32 {

AboutDialog::AboutDialog(texts::LanguageIndex language) : Dialog(res::Dialog(res::kDlgAbout), language) {}

void AboutDialog::OnInit() {
    // The text lines grow to fit, and the dialog with them, keeping the icon's left margin on the
    // right too.
    const auto& controls = Template().controls;
    if (controls.empty()) return;
    const int margin = DluToPixelsX(controls.front().x);
    RECT client;
    GetClientRect(Handle(), &client);
    int right = client.right;
    for (std::size_t i = 1; i < controls.size() && i < Controls().size(); ++i) {
        HWND line = Controls()[i];
        RECT rect;
        GetWindowRect(line, &rect);
        MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&rect), 2);
        const int width = std::max<int>(rect.right - rect.left, TextWidth(line) + DluToPixelsX(1));
        SetWindowPos(line, nullptr, 0, 0, width, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        right = std::max<int>(right, rect.left + width + margin);
    }
    if (right == client.right) return;
    RECT window;
    GetWindowRect(Handle(), &window);
    SetWindowPos(Handle(), nullptr, 0, 0, window.right - window.left + right - client.right,
                 window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool AboutDialog::OnCommand(int id, int /*code*/) {
    if (id != IDOK) return false;
    End(IDOK);
    return true;
}

}  // namespace korvane::win32

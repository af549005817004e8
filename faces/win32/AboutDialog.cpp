#include "faces/win32/AboutDialog.h"

namespace korvane::win32 {

AboutDialog::AboutDialog(texts::LanguageIndex language) : Dialog(res::Dialog(res::kDlgAbout), language) {}

bool AboutDialog::OnCommand(int id, int /*code*/) {
    if (id != IDOK) return false;
    End(IDOK);
    return true;
}

}  // namespace korvane::win32

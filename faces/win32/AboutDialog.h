#pragma once

#include "faces/win32/Dialog.h"

namespace korvane::win32 {

// Dialog 100: the icon, the version and the copyright; Enter or Esc closes it.
class AboutDialog : public Dialog {
public:
    explicit AboutDialog(texts::LanguageIndex language);

protected:
    void OnInit() override;
    bool OnCommand(int id, int code) override;
};

}  // namespace korvane::win32

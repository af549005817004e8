#pragma once

#include <windows.h>

#include <filesystem>

namespace korvane::wintest {

// The window as it draws itself (PrintWindow, frame included), its menus and dialogs not included,
// written as a PNG; true when written.
bool SaveWindowPicture(HWND window, const std::filesystem::path& path);
// The screen's part under `area` (a popup menu, which PrintWindow does not draw), as a PNG.
bool SaveScreenPicture(const RECT& area, const std::filesystem::path& path);

}  // namespace korvane::wintest

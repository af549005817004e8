#include "faces/win32/Program.h"

#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "faces/win32/MainWindow.h"

namespace korvane::win32 {

int RunWindowProgram() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES |
                                                        ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    MainWindow window;
    window.Open();
    return window.Run();
}

}  // namespace korvane::win32

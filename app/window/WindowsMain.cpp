#include <commctrl.h>
#include <windows.h>

#include "faces/win32/MainWindow.h"

int main() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES |
                                                        ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    korvane::win32::MainWindow window;
    window.Open();
    return window.Run();
}

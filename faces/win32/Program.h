#pragma once

namespace korvane::win32 {

// korvane.exe: the common controls, the main window, its message loop; the program's exit code.
int RunWindowProgram();

}  // namespace korvane::win32

#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace korvane::win32 {

// UTF-8 inside the program, UTF-16 at every call of the W functions. Bytes that are not UTF-8
// become U+FFFD, so a camera's bytes never make a call fail.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
// A window's or control's text.
std::wstring TextOf(HWND window);

}  // namespace korvane::win32

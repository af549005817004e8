#pragma once

#include <string>
#include <string_view>

namespace korvane::platform {

// The C runtime is msvcrt, whose narrow calls take the ANSI code page: every path and every text
// that crosses into the Windows API goes through the wide calls, UTF-8 on our side.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// One argument as CommandLineToArgvW and the C runtime split it again.
void AppendQuotedArgument(std::wstring& line, std::wstring_view argument);

}  // namespace korvane::platform

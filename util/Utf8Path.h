#pragma once

#include <filesystem>
#include <string_view>

namespace korvane::util {

// A path from UTF-8 text (a command line's, a file's). Where the system's narrow encoding is not
// UTF-8 (Windows' ANSI code page), path's own constructor from a narrow string would misread it.
std::filesystem::path PathFromUtf8(std::string_view text);

}  // namespace korvane::util

#include "util/Utf8Path.h"

#include <string>

namespace korvane::util {

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace korvane::util

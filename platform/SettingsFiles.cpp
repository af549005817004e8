#include "platform/SettingsFiles.h"

#include <algorithm>

namespace korvane::platform::settingsfiles {

bool CacheNamesKorvane(std::string_view cache) {
    const std::string_view line = "CMAKE_PROJECT_NAME:STATIC=korvane";
    for (std::size_t from = 0; from < cache.size();) {
        const std::size_t end = std::min(cache.find('\n', from), cache.size());
        std::string_view current = cache.substr(from, end - from);
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
        if (current == line) return true;
        from = end + 1;
    }
    return false;
}

}  // namespace korvane::platform::settingsfiles

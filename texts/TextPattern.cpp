#include "texts/TextPattern.h"

namespace korvane::texts::pattern {

std::size_t Column(LanguageIndex language) {
    return language >= 0 && language < kLanguageCount ? static_cast<std::size_t>(language) : 2;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < arguments.size()) out += *(arguments.begin() + static_cast<std::ptrdiff_t>(index));
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace korvane::texts::pattern

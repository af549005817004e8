#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What "writing one key keeps every other line" means for a sys.ini, line by line and byte for byte.
namespace korvane::fuzz {

// Lines with their line breaks; the last one may have none.
inline std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

inline std::string_view Break(std::string_view line) {
    if (line.ends_with("\r\n")) return "\r\n";
    if (line.ends_with('\n')) return "\n";
    return {};
}

// `after` is `before` with one line rewritten in place (same line break), or with up to three
// whole lines inserted at one place; a last line without a break may have gained one.
inline bool KeepsOtherLines(std::string_view before, std::string_view after) {
    const auto a = Lines(before);
    const auto b = Lines(after);
    if (a.size() == b.size()) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            ++changed;
            if (Break(a[i]) != Break(b[i])) return false;
        }
        return changed <= 1;
    }
    if (b.size() < a.size() || b.size() - a.size() > 3) return false;
    const std::size_t added = b.size() - a.size();
    std::size_t k = 0;
    while (k < a.size() && a[k] == b[k]) ++k;
    if (k + 1 == a.size() && Break(a[k]).empty() &&
        (b[k] == std::string(a[k]) + "\n" || b[k] == std::string(a[k]) + "\r\n")) {
        ++k;
    }
    for (std::size_t i = k; i < k + added; ++i) {
        if (Break(b[i]).empty()) return false;
    }
    for (std::size_t i = k; i < a.size(); ++i) {
        if (a[i] != b[i + added]) return false;
    }
    return true;
}

}  // namespace korvane::fuzz

#pragma once

#include <string_view>

namespace korvane::util {

// Comparisons for protocol tokens (header names, schemes, URL prefixes), ASCII letters only.
// Any thread.

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsCaseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

constexpr bool StartsWithCaseless(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsCaseless(text.substr(0, prefix.size()), prefix);
}

constexpr bool ContainsCaseless(std::string_view text, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (EqualsCaseless(text.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

}  // namespace korvane::util

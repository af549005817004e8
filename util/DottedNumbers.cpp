#include "util/DottedNumbers.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace korvane::util {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<int> ReadNumber(std::string_view text, std::size_t& pos) {
    std::size_t i = pos;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
    std::int64_t value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    pos = i;
    return static_cast<int>(value);
}

}  // namespace

DottedNumbers ScanDottedNumbers(std::string_view text) {
    DottedNumbers result;
    std::size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != '.') break;
            ++pos;
        }
        const std::optional<int> number = ReadNumber(text, pos);
        if (!number) break;
        result.values[static_cast<std::size_t>(k)] = *number;
        result.count = k + 1;
    }
    return result;
}

std::optional<int> FourthNumber(std::string_view text) {
    const DottedNumbers numbers = ScanDottedNumbers(text);
    if (numbers.count < 4) return std::nullopt;
    return numbers.values[3];
}

}  // namespace korvane::util

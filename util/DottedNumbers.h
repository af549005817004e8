#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace korvane::util {

// Up to four decimal numbers read as the C library's "%d.%d.%d.%d" reads them: each number may
// have leading white space and a sign, the dots must follow at once, and reading stops at the
// first thing that does not fit. Numbers beyond the int range are held to it.
struct DottedNumbers {
    int count = 0;
    std::array<int, 4> values{};
};
DottedNumbers ScanDottedNumbers(std::string_view text);

// The fourth number of an address text, when it has one.
std::optional<int> FourthNumber(std::string_view text);

}  // namespace korvane::util

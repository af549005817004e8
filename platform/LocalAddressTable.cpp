#include "platform/LocalAddressTable.h"

#include <cstdio>

namespace korvane::platform {

std::string FormatDottedQuad(std::uint32_t hostOrder) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(hostOrder >> 24),
                  static_cast<int>((hostOrder >> 16) & 0xFF), static_cast<int>((hostOrder >> 8) & 0xFF),
                  static_cast<int>(hostOrder & 0xFF));
    return text;
}

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
    std::uint32_t result = 0;
    int octets = 0;
    std::size_t pos = 0;
    while (octets < 4) {
        std::size_t digits = 0;
        std::uint32_t value = 0;
        // inet_addr and browsers read a leading zero as octal: "010" would name another host.
        if (pos + 1 < text.size() && text[pos] == '0' && text[pos + 1] >= '0' && text[pos + 1] <= '9') {
            return std::nullopt;
        }
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        result = (result << 8) | value;
        ++octets;
        if (octets < 4) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
    }
    if (pos != text.size()) return std::nullopt;
    return result;
}

}  // namespace korvane::platform

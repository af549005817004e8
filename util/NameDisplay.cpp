#include "util/NameDisplay.h"

#include <cstddef>
#include <cstdint>

namespace korvane::util {

namespace {

bool Displayable(std::uint32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0xFEFF) return false;
    if (c >= 0x200B && c <= 0x200F) return false;  // zero-width characters, direction marks
    if (c >= 0x2028 && c <= 0x202E) return false;  // separators, direction embeddings and overrides
    if (c >= 0x2060 && c <= 0x206F) return false;  // word joiner, invisible operators, isolates
    if (c >= 0xFFF9 && c <= 0xFFFB) return false;  // interlinear annotation controls
    if (c >= 0xFDD0 && c <= 0xFDEF) return false;
    if ((c & 0xFFFE) == 0xFFFE) return false;
    return true;
}

// Length of the well-formed sequence at `s[i]` and its code point, or the length of the maximal
// ill-formed subpart (at least 1) with ok = false. The ranges are those of the Unicode standard's
// table of well-formed UTF-8 byte sequences.
struct Decoded {
    std::size_t length;
    std::uint32_t codePoint;
    bool ok;
};

Decoded DecodeOne(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) return {1, b0, true};
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    std::uint32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {1, 0, false};
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= s.size()) return {k, 0, false};
        const std::uint8_t b = byte(i + k);
        const std::uint8_t min = k == 1 ? lo : std::uint8_t{0x80};
        const std::uint8_t max = k == 1 ? hi : std::uint8_t{0xBF};
        if (b < min || b > max) return {k, 0, false};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return {k, cp, true};
}

}  // namespace

std::string ToDisplayText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeOne(utf8, i);
        if (d.ok && Displayable(d.codePoint)) {
            out.append(utf8.substr(i, d.length));
        } else {
            out.push_back('?');
        }
        i += d.length;
    }
    return out;
}

std::string ToShortDisplayText(std::string_view utf8, std::size_t maxCharacters) {
    std::string text = ToDisplayText(utf8);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // ToDisplayText leaves valid UTF-8: a character starts at every byte that is not 10xxxxxx.
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u) continue;
        if (++characters > maxCharacters) {
            text.resize(i);
            text += "...";
            break;
        }
    }
    return text;
}

std::string DisplayName(std::string_view utf8Name) {
    std::string text = ToDisplayText(utf8Name);
    if (!text.empty() && text.front() == '?') text.erase(0, 1);
    return text;
}

}  // namespace korvane::util

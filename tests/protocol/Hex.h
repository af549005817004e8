/*
 * Turns readable hex text into byte vectors and back, so protocol tests can write datagrams as
 * literals and compare them as strings. FromHex and the small builders compose the input, and
 * ToHex renders the result for comparison.
 */
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testhex {

using Bytes = std::vector<std::uint8_t>;

// "44 48 01 01" -> bytes; blanks between bytes are ignored.
inline Bytes FromHex(std::string_view hex) {
    Bytes out;
    std::string digits;
    for (char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("not hex");
        digits += c;
    }
    // Pairing starts only after blanks are gone, so "4 4" also reads as 0x44, and a lone digit
    // throws instead of shifting the bytes after it.
    if (digits.size() % 2) throw std::invalid_argument("odd hex");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline Bytes Repeat(std::size_t count, std::uint8_t value) {
    return Bytes(count, value);
}

// Bytes is an alias of std::vector, so argument-dependent lookup misses this operator; callers in
// other namespaces need a using-declaration.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Bytes as "44 48 01 01", so that a failed EXPECT_EQ shows both sides readably.
inline std::string ToHex(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    // Holds the longest piece exactly: a blank, two digits and the NUL.
    char piece[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(piece, sizeof piece, i ? " %02X" : "%02X", bytes[i]);
        out += piece;
    }
    return out;
}

template <typename Container>
std::string ToHex(const Container& bytes) {
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace korvane::testhex

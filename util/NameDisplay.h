#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::util {

// A camera-supplied UTF-8 text as the display can show it: every ill-formed sequence (one "?" per
// maximal ill-formed subpart) and every character the display cannot show becomes "?". Those are
// the control characters, the byte-order mark U+FEFF, invisible format and direction controls,
// the line and paragraph separators and the noncharacters. The result is always valid UTF-8.
std::string ToDisplayText(std::string_view utf8);

// ToDisplayText, cut after `maxCharacters` characters with "..." in place of the rest: for a text
// from a file or the network quoted in a message.
std::string ToShortDisplayText(std::string_view utf8, std::size_t maxCharacters = 40);

// Column 1 of a row: ToDisplayText of the name, then one leading "?" dropped.
std::string DisplayName(std::string_view utf8Name);

}  // namespace korvane::util

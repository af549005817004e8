#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "texts/UiTexts.h"

// What the tables of added texts share: one text in each of the four languages, and its "%1"s filled.
namespace korvane::texts::pattern {

using LanguageColumn = std::array<std::string_view, kLanguageCount>;

// The table's column of `language`; English outside 0..3.
std::size_t Column(LanguageIndex language);

// Replaces each "%1", "%2", "%3" with its argument.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace korvane::texts::pattern

#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "texts/UiTexts.h"

// What the tables of added texts are made of: one text per language, and its "%1".."%9".
namespace korvane::texts::table {

using LanguageColumn = std::array<std::string_view, kLanguageCount>;

// The column of `language`; English for any index outside the four.
std::size_t Column(LanguageIndex language);

// Replaces each "%1" to "%9" with its argument; one without an argument is dropped.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace korvane::texts::table

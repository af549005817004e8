#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "texts/UiTexts.h"

// How the added texts' tables are read: a column per language, "%1".."%9" filled in.
namespace korvane::texts {

using LanguageColumn = std::array<std::string_view, kLanguageCount>;

// The table column of `language`; English outside 0..3.
std::size_t Column(LanguageIndex language);
// Replaces each "%1", "%2", … with its argument.
std::string Fill(std::string_view pattern, std::initializer_list<std::string> arguments);

}  // namespace korvane::texts

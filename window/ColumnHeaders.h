#pragma once

#include <string>

#include "texts/UiTexts.h"
#include "window/ListColumns.h"

namespace korvane::window {

// A list column's header in a language: the original four from the language's table, the added
// ones from the added texts.
std::string ColumnHeader(ListColumn column, texts::LanguageIndex language);
// The column's width at 96 DPI, in pixels.
int ColumnWidth(ListColumn column);

}  // namespace korvane::window

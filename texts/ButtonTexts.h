#pragma once

#include <string_view>

#include "texts/UiTexts.h"

namespace korvane::texts {

// The words on a message's or question's buttons. The toolkit's own are English unless its
// translations are installed and loaded, which the window does not rely on.
enum class ButtonText { Ok, Cancel, Yes, No };

// The button's word in one of the four languages, with its mnemonic where the language has one;
// English for an index out of range.
std::string_view ButtonLabel(LanguageIndex language, ButtonText which);

}  // namespace korvane::texts

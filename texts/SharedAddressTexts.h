#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "texts/UiTexts.h"

// What the window says about cameras that answer at one address, and about "Match all", which
// gives them and every camera outside the computer's subnets addresses of their own.
namespace korvane::texts {

// The header of the column that marks rows sharing an address with other cameras.
std::string SharedAddressHeader(LanguageIndex language);
// The tooltip on such a row: `count` cameras answer at `address`, and what to do about it.
std::string SharedAddressToolTip(LanguageIndex language, std::size_t count, std::string_view address);

// The context menu's entry, also the confirmation's title.
std::string MatchAllEntry(LanguageIndex language);
// The confirmation before `count` cameras are moved.
std::string MatchAllQuestion(LanguageIndex language, std::size_t count);

enum class MatchAllText {
    Moving,    // %1: cameras to move
    Nothing,   // nothing needs to move
    Done,      // %1 moved, %2 failed
    Failures,  // %1 moved, %2 failed, %3: the first failure's words
};
std::string MatchAllStatus(LanguageIndex language, MatchAllText which, std::string_view first = {},
                           std::string_view second = {}, std::string_view third = {});

}  // namespace korvane::texts

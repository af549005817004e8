#include "texts/ButtonTexts.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace korvane::texts {

namespace {

// In ButtonText order.
constexpr std::array<std::string_view, kLanguageCount> kButtons[] = {
    {"确定", "確定", "OK", "OK"},
    {"取消", "取消", "Cancel", "Abbrechen"},
    // As the toolkit's own, Y and N (J and N) answer a question without the mouse.
    {"是", "是", "&Yes", "&Ja"},
    {"否", "否", "&No", "&Nein"},
};
static_assert(std::size(kButtons) == static_cast<std::size_t>(ButtonText::No) + 1);

}  // namespace

std::string_view ButtonLabel(LanguageIndex language, ButtonText which) {
    const auto& texts = kButtons[static_cast<std::size_t>(which)];
    return texts[language >= 0 && language < kLanguageCount ? static_cast<std::size_t>(language) : 2];
}

}  // namespace korvane::texts

#pragma once

#include <string>

#include "core/Diagnosis.h"
#include "texts/UiTexts.h"

namespace korvane::window {

// What the empty list says about why a search found nothing: the reason, and on a second line the
// capture helper's fix where there is one.
std::string SilenceHintText(const core::SilenceHint& hint, texts::LanguageIndex language);

}  // namespace korvane::window

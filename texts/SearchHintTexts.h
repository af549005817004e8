#pragma once

#include <string_view>

#include "texts/UiTexts.h"

namespace korvane::texts {

// Why a search found nothing, as the window tells it inside the empty list.
enum class SearchHint {
    NoAddress,
    NoCarrier,
    Firewall,
    ReversePath,
    SocketFailed,
    NothingAnswered,
};

// The hint in one of the four languages; English for an index out of range.
std::string_view SearchHintText(LanguageIndex language, SearchHint hint);

}  // namespace korvane::texts

#pragma once

#include <string>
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

// What the window adds to a Firewall or ReversePath hint: the capture helper, which sees the replies
// before both and opens nothing.
enum class HelperAdvice {
    Grant,         // give the installed, root-owned helper its capability: the command with its path
    InstallFirst,  // the helper lies where others than root can write: install it root-owned first
    Install,       // no helper: install Korvane with it
    RunDoctor,     // it did not start
};
std::string HelperAdviceText(LanguageIndex language, HelperAdvice advice, std::string_view helperPath);

}  // namespace korvane::texts

#include "window/SilenceHintText.h"

#include <optional>
#include <utility>

#include "texts/SearchHintTexts.h"

namespace korvane::window {

std::string SilenceHintText(const core::SilenceHint& hint, texts::LanguageIndex language) {
    using core::SilenceReason;
    using texts::SearchHint;
    static constexpr std::pair<SilenceReason, SearchHint> kHints[] = {
        {SilenceReason::NoAddress, SearchHint::NoAddress},
        {SilenceReason::NoCarrier, SearchHint::NoCarrier},
        {SilenceReason::Firewall, SearchHint::Firewall},
        {SilenceReason::ReversePath, SearchHint::ReversePath},
        {SilenceReason::SocketFailed, SearchHint::SocketFailed},
        {SilenceReason::NothingAnswered, SearchHint::NothingAnswered},
    };
    SearchHint shown = SearchHint::NothingAnswered;
    for (const auto& [reason, key] : kHints) {
        if (reason == hint.reason) shown = key;
    }
    std::string text(texts::SearchHintText(language, shown));
    if (!hint.helperFix) return text;
    std::optional<texts::HelperAdvice> advice;
    switch (*hint.helperFix) {
        case core::Fix::GrantHelper:
            advice = texts::HelperAdvice::Grant;
            break;
        case core::Fix::InstallHelperFirst:
            advice = texts::HelperAdvice::InstallFirst;
            break;
        case core::Fix::InstallHelper:
            advice = texts::HelperAdvice::Install;
            break;
        case core::Fix::RunDoctor:
            advice = texts::HelperAdvice::RunDoctor;
            break;
        default:
            break;
    }
    if (advice) text += "\n" + texts::HelperAdviceText(language, *advice, hint.helperPath);
    return text;
}

}  // namespace korvane::window

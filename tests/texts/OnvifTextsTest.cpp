// The texts the window adds for ONVIF cameras: every language has each of them, in its own words.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "texts/AddedTexts.h"

namespace korvane::texts {
namespace {

using Text = std::function<std::string(LanguageIndex)>;

// Walks both enums by number and wraps each label and each failure, once with partly false and
// once with it true, as a named call that needs only a language. The loops run from 0 to
// HardwareId and BadAnswer, so the enumerators must stay without gaps and these two must stay
// last: one added after them would not be checked.
std::vector<std::pair<std::string, Text>> EveryOnvifText() {
    std::vector<std::pair<std::string, Text>> all;
    for (int i = 0; i <= static_cast<int>(OnvifInfoText::HardwareId); ++i) {
        all.emplace_back("info label " + std::to_string(i),
                         [i](LanguageIndex l) { return OnvifInfoLabel(l, static_cast<OnvifInfoText>(i)); });
    }
    for (int i = 0; i <= static_cast<int>(OnvifFailureText::BadAnswer); ++i) {
        for (const bool partly : {false, true}) {
            all.emplace_back("failure " + std::to_string(i) + (partly ? " partly" : ""),
                             [i, partly](LanguageIndex l) {
                                 // The reason is empty here, so a percent sign found later can
                                 // only come from the text itself.
                                 return OnvifFailureMessage(l, static_cast<OnvifFailureText>(i), partly, "");
                             });
        }
    }
    all.emplace_back("restart title", RestartTitle);
    all.emplace_back("restart question", RestartQuestion);
    all.emplace_back("waits for restart", WaitsForRestartNote);
    return all;
}

TEST(OnvifTexts, EveryLanguageHasEveryTextInWordsOfItsOwn) {
    for (const auto& [name, text] : EveryOnvifText()) {
        SCOPED_TRACE(name);
        std::set<std::string> distinct;
        for (LanguageIndex language = 0; language < kLanguageCount; ++language) {
            const std::string shown = text(language);
            EXPECT_FALSE(shown.empty()) << "language " << language;
            // A percent sign in the result would be a placeholder such as %1 that was never
            // filled.
            EXPECT_EQ(shown.find('%'), std::string::npos) << "language " << language << ": " << shown;
            distinct.insert(shown);
        }
        // The set drops equal texts, so a size of 4 needs four different ones. The number is
        // written out and does not follow kLanguageCount.
        EXPECT_EQ(distinct.size(), 4u) << "a language repeats another's text";
        EXPECT_EQ(text(7), text(2)) << "outside 0..3: English";
    }
}

TEST(OnvifTexts, FailureSaysWhatItLeftAndQuotesAFaultsReasonAsGiven) {
    // Only a Fault quotes its reason; for LoginRefused the word passed in must not show up.
    EXPECT_EQ(OnvifFailureMessage(2, OnvifFailureText::LoginRefused, false, "ignored"),
              "Login refused: the camera refused the user name or password. Nothing was changed.");
    // The reason holds a %1 of its own, which has to come out as it went in and not be taken for a
    // placeholder.
    EXPECT_EQ(
        OnvifFailureMessage(3, OnvifFailureText::Fault, true, "Sender %1 busy"),
        "Die Kamera hat die Anfrage abgelehnt: Sender %1 busy Ein Teil der Änderung wurde möglicherweise "
        "übernommen.");
    EXPECT_EQ(OnvifFailureMessage(0, OnvifFailureText::Timeout, false, ""),
              "摄像机未及时应答。未做任何更改。");
}

}  // namespace
}  // namespace korvane::texts

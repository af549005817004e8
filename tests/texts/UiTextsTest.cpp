/*
 * Compares the texts of the main window's slot table and of two dialogs with expected tables,
 * indexed first by text and then by language. The slot table is also checked as raw memory, so
 * leftovers behind a text count as failures. A language out of range has two outcomes: FillUiTexts
 * clears the table, while the dialog functions return nullopt.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/texts/ExpectedUiTexts.h"
#include "texts/UiTexts.h"

namespace korvane::texts {
namespace {

using expectedtexts::kExpectedBasicInfoTexts;
using expectedtexts::kExpectedMainWindowTexts;
using expectedtexts::kExpectedNetCfgTexts;

TEST(MainWindowTexts, EverySlotOfEveryLanguageHoldsExactlyItsBytes) {
    for (LanguageIndex language = 0; language < kLanguageCount; ++language) {
        UiTextTable table;
        // The table starts full of 0x55, a printable 'U', so a slot that FillUiTexts skips shows
        // up as wrong text instead of passing on memory that happened to be zero.
        std::memset(&table, 0x55, sizeof table);
        FillUiTexts(table, language);
        for (int slot = 0; slot < kUiTextSlotCount; ++slot) {
            EXPECT_EQ(
                std::string(table.Slot(slot)),
                kExpectedMainWindowTexts[static_cast<std::size_t>(slot)][static_cast<std::size_t>(language)])
                << "language " << language << " slot " << slot;
        }
    }
}

// Checks the structure only: the lead byte gives the sequence length, and each byte after it must
// look like 10xxxxxx. For E8 AE BE, 0xE8 >> 4 is 0xE, so n is 3 and AE and BE must both pass the
// mask.
bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        // A stray continuation byte such as 0x80 matches no lead pattern and gives n = 0, which
        // would also keep the loop from advancing. The second test catches a sequence cut off by
        // the end of the text.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

TEST(UiTextTableFill, EveryLanguageFillsEverySlotWithTerminatedUtf8) {
    for (LanguageIndex language = 0; language < kLanguageCount; ++language) {
        UiTextTable table;
        std::memset(&table, 0x55, sizeof table);
        FillUiTexts(table, language);
        for (int slot = 0; slot < kUiTextSlotCount; ++slot) {
            SCOPED_TRACE(testing::Message() << "language " << language << " slot " << slot);
            EXPECT_FALSE(table.Slot(slot).empty());
            EXPECT_TRUE(IsValidUtf8(table.Slot(slot)));
            const char* raw = table.slots[slot];
            // From the end of the text to the end of the slot every byte must be zero, so no 0x55
            // may survive behind a short text.
            EXPECT_EQ(std::string(raw + table.Slot(slot).size(), raw + kUiTextSlotSize),
                      std::string(kUiTextSlotSize - table.Slot(slot).size(), '\0'));
        }
    }
}

TEST(UiTextTableFill, LanguageOutsideRangeLeavesEverySlotEmpty) {
    for (LanguageIndex language : {5, 4, -1}) {
        UiTextTable table;
        // Filling with a valid language first proves that the second call erases old texts rather
        // than merely leaving an empty table alone.
        FillUiTexts(table, 2);
        FillUiTexts(table, language);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table.slots), sizeof table.slots),
                  std::string(sizeof table.slots, '\0'))
            << "language " << language;
    }
}

TEST(DialogTexts, EveryTextOfBothDialogsInEveryLanguage) {
    for (LanguageIndex language = 0; language < kLanguageCount; ++language) {
        const auto column = static_cast<std::size_t>(language);
        for (std::size_t i = 0; i < kExpectedBasicInfoTexts.size(); ++i) {
            // The row number is cast to the enum, so the expected rows must stand in the enum's
            // order.
            EXPECT_EQ(BasicInfoDialogText(language, static_cast<BasicInfoText>(i)),
                      std::string_view(kExpectedBasicInfoTexts[i][column]))
                << "language " << language << " text " << i;
        }
        for (std::size_t i = 0; i < kExpectedNetCfgTexts.size(); ++i) {
            EXPECT_EQ(NetCfgDialogText(language, static_cast<NetCfgText>(i)),
                      std::string_view(kExpectedNetCfgTexts[i][column]))
                << "language " << language << " text " << i;
        }
    }
}

TEST(DialogTexts, DifferFromTheMainWindowWhereTheyShould) {
    UiTextTable traditional;
    FillUiTexts(traditional, 1);
    // The same setting is worded differently in language 1: the dialog has 絡 where the main
    // window's slot 10 has 路. Sharing one text between them would fail here.
    EXPECT_EQ(NetCfgDialogText(1, NetCfgText::Title), "網絡設定");
    EXPECT_EQ(traditional.Slot(10), "網路設定");
}

TEST(DialogTexts, LanguageOutsideRangeKeepsResourceTexts) {
    for (LanguageIndex language : {-1, 4, 5}) {
        EXPECT_EQ(BasicInfoDialogText(language, BasicInfoText::Title), std::nullopt);
        EXPECT_EQ(NetCfgDialogText(language, NetCfgText::OkButton), std::nullopt);
    }
}

TEST(LanguageSelector, EntriesInLanguageIndexOrder) {
    // A name's position is its LanguageIndex, so reordering the names would make a choice select
    // another language's texts.
    const auto& names = LanguageNames();
    EXPECT_EQ(names[0], "简体中文");
    EXPECT_EQ(names[1], "繁體中文");
    EXPECT_EQ(names[2], "English");
    EXPECT_EQ(names[3], "Deutsch");
}

}  // namespace
}  // namespace korvane::texts

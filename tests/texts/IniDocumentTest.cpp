#include <gtest/gtest.h>

#include <string>

#include "settings/IniDocument.h"

namespace korvane::texts {
namespace {

TEST(IniDocument, SerializesUntouchedTextByteForByte) {
    const std::string inputs[] = {
        "",
        "\n",
        "no break at end",
        "\xEF\xBB\xBF[A]\r\nk=v\r\n\r\n",
        "mixed\r\nbreaks\nand a lone \r inside\n",
        std::string("nul\0byte\n[s]\nk=v", 16),
    };
    for (const std::string& input : inputs) {
        EXPECT_EQ(settings::IniDocument::Parse(input).Serialize(), input);
    }
}

TEST(IniDocument, FirstOccurrenceWinsAcrossRepeatedSections) {
    settings::IniDocument doc = settings::IniDocument::Parse("[A]\nx=1\n[B]\nk=b\n[a]\nk=2\ny=3\n");
    EXPECT_EQ(doc.Value("a", "K"), "2");
    EXPECT_EQ(doc.Value("A", "y"), "3");
    EXPECT_EQ(doc.Value("B", "k"), "b");
    EXPECT_EQ(doc.Value("C", "k"), std::nullopt);

    ASSERT_TRUE(doc.SetValue("A", "k", "new"));
    EXPECT_EQ(doc.Serialize(), "[A]\nx=1\n[B]\nk=b\n[a]\nk=new\ny=3\n");
    ASSERT_TRUE(doc.SetValue("A", "z", "4"));
    EXPECT_EQ(doc.Serialize(), "[A]\nx=1\nz=4\n[B]\nk=b\n[a]\nk=new\ny=3\n");
}

TEST(IniDocument, ReplacingKeepsTheKeyAsWrittenAndTheLineBreak) {
    settings::IniDocument doc = settings::IniDocument::Parse("[S]\r\n  Key = old value \r\n");
    ASSERT_TRUE(doc.SetValue("s", "KEY", "v"));
    EXPECT_EQ(doc.Serialize(), "[S]\r\n  Key =v\r\n");
}

TEST(IniDocument, NewSectionFollowsTheFilesLineBreaks) {
    settings::IniDocument doc = settings::IniDocument::Parse("[S]\r\nk=v\r\n");
    ASSERT_TRUE(doc.SetValue("T", "n", "1"));
    EXPECT_EQ(doc.Serialize(), "[S]\r\nk=v\r\n\r\n[T]\r\nn=1\r\n");
}

TEST(IniDocument, RefusesWhatCannotBeOneLine) {
    settings::IniDocument doc = settings::IniDocument::Parse("[S]\nk=v\n");
    EXPECT_FALSE(doc.SetValue("S", "k", "a\nb=c"));
    EXPECT_FALSE(doc.SetValue("S", "k", "a\rb"));
    EXPECT_FALSE(doc.SetValue("S", "k=x", "v"));
    EXPECT_FALSE(doc.SetValue("S", "[k", "v"));
    EXPECT_FALSE(doc.SetValue("S", " k", "v"));
    EXPECT_FALSE(doc.SetValue("S", "", "v"));
    EXPECT_FALSE(doc.SetValue("S]x", "k", "v"));
    EXPECT_FALSE(doc.SetValue("", "k", "v"));
    EXPECT_FALSE(doc.SetValue("S", "k", std::string_view("a\0b", 3)));
    EXPECT_EQ(doc.Serialize(), "[S]\nk=v\n");
}

TEST(ProfileInteger, ReadsLeadingIntegerLikeTheClassicReader) {
    const std::pair<const char*, long long> cases[] = {
        {"3", 3},
        {"  42", 42},
        {"-5", -5},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"1 2", 1},
        {"99999999999999999999", 9223372036854775807LL},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(settings::ProfileInteger(text), expected) << text;
}

}  // namespace
}  // namespace korvane::texts

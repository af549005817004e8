// The wiped password buffer: what it holds through growth, moves and clearing.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "util/SecretText.h"

namespace korvane::texts {
namespace {

static_assert(!std::is_copy_constructible_v<util::SecretText> && !std::is_copy_assignable_v<util::SecretText>,
              "a password is copied only by Copy()");

TEST(SecretText, KeepsItsBytesThroughGrowthMovesAndCopies) {
    util::SecretText text;
    std::string expected;
    // Past several reallocations, one byte at a time as standard input gives them.
    for (int i = 0; i < 300; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        text.Append(std::string_view(&c, 1));
        expected.push_back(c);
    }
    EXPECT_EQ(text.View(), expected);
    text.PopBack();
    expected.pop_back();
    EXPECT_EQ(text.Back(), expected.back());

    util::SecretText copy = text.Copy();
    util::SecretText moved = std::move(text);
    EXPECT_EQ(moved.View(), expected);
    EXPECT_EQ(copy.View(), expected);
    EXPECT_TRUE(text.Empty());  // NOLINT(bugprone-use-after-move): a moved-from one holds nothing
    copy = util::SecretText("other");
    EXPECT_EQ(copy.View(), "other");
    moved.Clear();
    EXPECT_TRUE(moved.Empty());
    EXPECT_EQ(moved.View(), "");
    moved.Append("again");
    EXPECT_EQ(moved.View(), "again");
}

}  // namespace
}  // namespace korvane::texts

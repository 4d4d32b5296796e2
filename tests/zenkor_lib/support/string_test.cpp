// Replacing and splitting.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/zen_string.h"

namespace {

// Names each parameterised case after its name field.
struct CaseName {
    // A template, so the same functor names both ReplaceCase and SplitCase; a case type only needs
    // a name field. The names have to be unique within a suite and made of letters and digits, or
    // GoogleTest rejects them.
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return info.param.name;
    }
};

struct ReplaceCase {
    const char* name;
    std::string s, from, to, expected;
    // Shown in test names and failure messages.
    friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
};

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

// Runs each row through both functions, which must give the same result.
TEST_P(Replace, BothNamesAgree) {
    const auto& c = GetParam();
    EXPECT_EQ(zen_string_replace(c.s, c.from, c.to), c.expected);
    EXPECT_EQ(zen_string_replace_all(c.s, c.from, c.to), c.expected);
}

// Matching goes left to right and resumes after the matched text. In Shrinking, "xxxxx" matches at
// 0 and 2 and leaves one x, giving "yyx".
INSTANTIATE_TEST_SUITE_P(
    Cases, Replace,
    ::testing::Values(ReplaceCase{"GrowingDoesNotLoop", "aaa", "a", "aa", "aaaaaa"},
                      ReplaceCase{"InsertedTextNotRescanned", "abab", "ab", "bab", "babbab"},
                      ReplaceCase{"Shrinking", "xxxxx", "xx", "y", "yyx"},
                      ReplaceCase{"ToEmpty", "a-b-c", "-", "", "abc"},
                      ReplaceCase{"NoMatch", "abc", "z", "q", "abc"},
                      ReplaceCase{"EmptyPatternChangesNothing", "abc", "", "q", "abc"},
                      ReplaceCase{"EmptyText", "", "a", "b", ""}),
    CaseName());

// The text is wide but the pattern is narrow GBK: the bytes C4 E3 stand for U+4F60, so the first
// and last characters change.
TEST(ReplaceWide, PatternsAreGbk) {
    std::wstring s = L"\u4F60\u597D\u4F60";
    EXPECT_EQ(zen_string_replace_all(s, "\xC4\xE3", "ab"), L"ab\u597Dab");
}

struct SplitCase {
    const char* name;
    std::string s, delimiters;
    std::vector<std::string> pieces;
    // Shown in test names and failure messages.
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, AppendsPiecesAndReturnsNewSize) {
    const auto& c = GetParam();
    // The list starts with one entry to show that splitting appends. The returned count includes
    // it: "a,,b," adds four pieces and returns 5.
    std::vector<std::string> out{"kept"};
    int n = zen_string_split(c.s, c.delimiters, out);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(n, static_cast<int>(expected.size()));
}

// The delimiters are a set of single characters, not one string: "\nline" splits at the \n
// although "\r\n" was given. Each delimiter ends a piece, so n of them give n + 1 pieces, empty
// ones included.
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    ::testing::Values(SplitCase{"EmptyPieces", "a,,b,", ",", {"a", "", "b", ""}},
                      SplitCase{"NoDelimiter", "abc", ",", {"abc"}},
                      SplitCase{"AnyOfSeveral", "k=v;x=y", "=;", {"k", "v", "x", "y"}},
                      SplitCase{"LeadingDelimiter", "\nline", "\r\n", {"", "line"}},
                      SplitCase{"EmptyText", "", ",", {""}},
                      SplitCase{"NoDelimitersGiven", "a,b", "", {"a,b"}}),
    CaseName());

// The parameterised tests are registered as Cases/Split, so a plain test can use the suite name
// Split too.
TEST(Split, NoDelimiterOnEmptyListGivesOne) {
    std::vector<std::string> out;
    EXPECT_EQ(zen_string_split("abc", ",", out), 1);
    EXPECT_EQ(out, std::vector<std::string>{"abc"});
}

}  // namespace

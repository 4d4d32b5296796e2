// GBK, UTF-8 and wide conversions and percent encoding, on hand-picked cases.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/zen_encoding.h"

namespace {

// Names each parameterised case after its name field.
struct CaseName {
    // P can be any case type with a name member. The framework requires these names to be unique
    // within a suite and free of spaces and punctuation.
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return info.param.name;
    }
};

// One conversion to wide text. The bytes are a std::string, not a pointer, so that a case can
// contain a zero byte; a question mark in expected stands for input that could not be decoded.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::wstring expected;
    // Shown in test names and failure messages.
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

// The suite is bound to its fixture class, so each decoder has an empty class of its own although
// both use the same case type.
class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, GivesExpectedCodePoints) {
    EXPECT_EQ(zen_utf8_to_wchar(GetParam().bytes), GetParam().expected);
}

// Broken input gives a mark and decoding resumes at the first byte not consumed. E4 BD 7A consumes
// two bytes and keeps the z, while E4 7A A0 consumes only E4, then reads z and a stray A0. A valid
// four-byte form gives two marks, but F7 BF BF BF, which is 0x1FFFFF and above the Unicode limit,
// gives one. Literals are split after a hex escape because it would swallow a following letter
// such as A, and one question mark is escaped to avoid a trigraph.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(DecodeCase{"Ascii", "Az09", L"Az09"},
                      DecodeCase{"EmbeddedZero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
                      DecodeCase{"TwoByte", "\xC3\xA9", L"\u00E9"},
                      DecodeCase{"TwoByteOverlongIsNotChecked", "\xC0\x80", std::wstring(1, L'\0')},
                      DecodeCase{"TwoByteLeadAtEnd", "a\xC3", L"a?"},
                      DecodeCase{"TwoByteLeadBeforeAscii", "\xC3z", L"?z"},
                      DecodeCase{"ThreeByte", "\xE4\xBD\xA0\xE5\xA5\xBD", L"\u4F60\u597D"},
                      DecodeCase{"ThreeByteCutAtEndTakesTwoBytes", "\xE4\xBD", L"?"},
                      DecodeCase{"ThreeByteBadThirdTakesTwoBytes", "\xE4\xBDz", L"?z"},
                      DecodeCase{"ThreeByteBadSecondTakesOneByte", "\xE4z\xA0", L"?z?"},
                      DecodeCase{"ThreeByteSurrogateIsRejected", "\xED\xA0\x80", L"?"},
                      DecodeCase{"ThreeByteLastBmp", "\xEF\xBF\xBF", L"\uFFFF"},
                      DecodeCase{"FourByteEmojiIsTwoMarks", "\xF0\x9F\x98\x80!", L"?\?!"},
                      DecodeCase{"FourByteOutOfRangeIsOneMark", "\xF7\xBF\xBF\xBF", L"?"},
                      DecodeCase{"FourByteBrokenRereadsFollowers",
                                 "\xF0\x9F"
                                 "A",
                                 L"??A"},
                      DecodeCase{"StrayContinuation",
                                 "\x80"
                                 "a",
                                 L"?a"},
                      DecodeCase{"InvalidLeads", "\xF8\xFF", L"??"}),
    CaseName());

class GbkDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(GbkDecode, GivesExpectedCodePoints) {
    EXPECT_EQ(zen_gbk_to_wchar(GetParam().bytes), GetParam().expected);
}

// Unlike the UTF-8 decoder, a GBK lead byte consumes its follower even when the pair is invalid:
// C4 20 62 gives one mark and then b, with the space lost. A trail byte may itself lie in the
// ASCII range, as 40 does in 81 40, so it must not be read again as a character.
INSTANTIATE_TEST_SUITE_P(
    Cases, GbkDecode,
    ::testing::Values(DecodeCase{"Ascii", "hi 7", L"hi 7"},
                      DecodeCase{"TwoCharacters", "\xC4\xE3\xBA\xC3", L"\u4F60\u597D"},
                      DecodeCase{"LeadAtEnd", "a\xC4", L"a?"},
                      DecodeCase{"LeadSwallowsDelete",
                                 "\xC4\x7F"
                                 "b",
                                 L"?b"},
                      DecodeCase{"LeadSwallowsBadTrail",
                                 "\xC4\x20"
                                 "b",
                                 L"?b"},
                      DecodeCase{"TrailBelowAsciiRangeIsUsed", "\x81\x40", L"\u4E02"},
                      DecodeCase{"Euro", "\x80", L"\u20AC"},
                      DecodeCase{"LastByte", "\xFF", L"\uF8F5"},
                      DecodeCase{"UnmappedPairIsMark",
                                 "\xAA\xA1"
                                 "c",
                                 L"?c"}),
    CaseName());

// The direct conversions between GBK and UTF-8 must agree with the wide one on the same two
// characters.
TEST(GbkEncode, NiHaoRoundTrips) {
    EXPECT_EQ(zen_wchar_to_gbk(L"\u4F60\u597D"), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(zen_utf8_to_gbk("\xE4\xBD\xA0\xE5\xA5\xBD"), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(zen_gbk_to_utf8("\xC4\xE3\xBA\xC3"), "\xE4\xBD\xA0\xE5\xA5\xBD");
}

TEST(GbkEncode, UnmappableAndOutOfRangeBecomeMarks) {
    std::wstring wide = L"a";
    // The value survives the cast only where wchar_t has 32 bits, as on Linux; 16 bits would cut
    // it to 0xF600.
    wide += static_cast<wchar_t>(0x1F600);  // beyond the table
    wide += static_cast<wchar_t>(0xE000);   // private use, no GBK code
    wide += static_cast<wchar_t>(-1);
    EXPECT_EQ(zen_wchar_to_gbk(wide), "a???");
    // A zero is an ordinary character here and does not end the text.
    EXPECT_EQ(zen_wchar_to_gbk(std::wstring(1, L'\0')), std::string(1, '\0'));
    EXPECT_EQ(zen_wchar_to_gbk(L"\u20AC"), "\x80");
}

TEST(GbkEncode, TheTwoSingleBytesAboveAsciiRoundTrip) {
    // 0x80 and 0xFF decode to U+20AC and U+F8F5; both encode back to their byte.
    for (const char* gbk : {"\x80", "\xFF",
                            "a\xFF\x80"
                            "b"}) {
        // Names the failing string, since all three pass through the same check.
        SCOPED_TRACE(gbk);
        EXPECT_EQ(zen_wchar_to_gbk(zen_gbk_to_wchar(gbk)), gbk);
    }
    EXPECT_EQ(zen_wchar_to_gbk(L"\uF8F5"), "\xFF");
}

// One conversion from wide text, shared by the UTF-8 and percent suites; expected holds raw bytes
// in the first and printable text in the second.
struct EncodeCase {
    const char* name;
    std::wstring wide;
    std::string expected;
    // Shown in test names and failure messages.
    friend void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }
};

class Utf8Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Utf8Encode, GivesExpectedBytes) {
    EXPECT_EQ(zen_wchar_to_utf8(GetParam().wide), GetParam().expected);
}

std::wstring units(std::initializer_list<uint32_t> cps) {
    std::wstring w;
    for (uint32_t cp : cps) w += static_cast<wchar_t>(cp);
    return w;
}

// Boundaries takes the last and first values of each length: 7F is one byte, 80 to 7FF two, 800 to
// FFFF three. The pair D83D DE00 joins as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes. A
// lone surrogate becomes U+FFFD, while a single unit beyond FFFF becomes a plain question mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Encode,
    ::testing::Values(EncodeCase{"Zero", units({0}), std::string(1, '\0')},
                      EncodeCase{"Boundaries", units({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}),
                                 "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
                      EncodeCase{"SurrogatePairJoins", units({0xD83D, 0xDE00, 'x'}),
                                 "\xF0\x9F\x98\x80x"},
                      EncodeCase{"LoneHigh", units({0xD83D, 'x'}), "\xEF\xBF\xBDx"},
                      EncodeCase{"LoneLow", units({0xDE00}), "\xEF\xBF\xBD"},
                      EncodeCase{"HighAtEnd", units({'x', 0xDBFF}), "x\xEF\xBF\xBD"},
                      EncodeCase{"BeyondBmpIsMark", units({0x1F600}), "?"}),
    CaseName());

class PercentEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncode, GivesExpectedText) {
    EXPECT_EQ(zen_wchar_to_url_utf8(GetParam().wide), GetParam().expected);
}

// A space becomes %20 and not a plus sign, and the tilde is escaped too. Hex digits are upper
// case. The value beyond FFFF is first replaced by a question mark, which is then escaped as %3F.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentEncode,
    ::testing::Values(EncodeCase{"SpaceAndTilde", L"a b(c)~", "a%20b(c)%7E"},
                      EncodeCase{"KeptPunctuation", L"!$'()*-._", "!$'()*-._"},
                      EncodeCase{"Reserved", L"&=+/?#%", "%26%3D%2B%2F%3F%23%25"},
                      EncodeCase{"ControlAndZero", units({0, '\n', 0x7F}), "%00%0A%7F"},
                      EncodeCase{"TwoByte", L"\u00E9", "%C3%A9"},
                      EncodeCase{"ThreeByte", L"\u4F60", "%E4%BD%A0"},
                      EncodeCase{"BeyondBmpIsMark", units({0x1F600}), "%3F"}),
    CaseName());

TEST(PercentEncode, FromGbkGoesThroughWide) {
    // C4 E3 becomes U+4F60 and is escaped as its UTF-8 bytes, so the GBK bytes never show in the
    // result.
    EXPECT_EQ(zen_gbk_to_url_utf8("\xC4\xE3 a"), "%E4%BD%A0%20a");
}

}  // namespace

/*
 * Runs decodeUtf8 over whole byte strings against a table of expected code points, then once with
 * a caller's position that lies beyond the text.
 */
#include "trellis/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellis {
namespace {

TEST(Utf8Test, DecodesValidAndReplacesMalformedSequences) {
    constexpr char32_t R = kReplacementChar;
    struct Case {
        const char* name;
        // Built from a plain literal this would stop at the first NUL, so the last row passes its
        // length, 3.
        std::string bytes;
        // A malformed sequence gives one replacement for all its bytes, as ED A0 80 does, while F8
        // FF gives one for each byte.
        std::vector<char32_t> expected;
    } cases[] = {
        {"ASCII", "A1 ", {U'A', U'1', U' '}},
        {"two to four bytes", "\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80", {0xE9, 0x2713, 0x1F600}},
        {"highest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"overlong slash", "\xC0\xAF", {R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R}},
        {"surrogate", "\xED\xA0\x80", {R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R}},
        {"stray continuation", "\x80x", {R, U'x'}},
        {"cut sequence keeps the next character", "\xE2\x9Cx", {R, U'x'}},
        {"cut at the end", "a\xF0\x9F", {U'a', R}},
        {"invalid lead bytes", "\xF8\xFF", {R, R}},
        {"NUL is a character", std::string("a\0b", 3), {U'a', 0, U'b'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUtf8(c.bytes), c.expected) << c.name;
    }
    size_t pos = 5;
    EXPECT_EQ(decodeUtf8("abc", pos), R);  // past the end: no read, a replacement
    EXPECT_EQ(pos, 5u);
}

}  // namespace
}  // namespace trellis

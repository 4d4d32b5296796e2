// The base64 codec: exact lengths, the line-break rule, the decoder's stopping and skipping
// rules, and round trips that never write past the sizes the length functions give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/zen_base64.h"

namespace {

// Checks the codec against known texts, hand-computed lengths and random data. The helpers size
// their buffers with the codec's own length functions, as a caller has to, and then cut the result
// to the count that the codec returns. The encoder's count includes a terminating zero, which the
// decoder relies on to find the end of its input. The length functions give upper bounds, so the
// tests compare them separately from the sizes really written.
std::string encode(const std::vector<unsigned char>& bytes, bool lineBreaks) {
    std::vector<char> out(zen_base64_encode_len(static_cast<int>(bytes.size())));
    int written =
        zen_base64_encode(out.data(), bytes.data(), static_cast<int>(bytes.size()), lineBreaks);
    // The count covers the terminator, so the text is one shorter; empty input returns 1 and gives
    // an empty string.
    EXPECT_EQ(out[written - 1], '\0');
    return std::string(out.data(), written - 1);
}

// The buffer is first made as large as the length function asks, then shrunk to the bytes really
// decoded: "QUJD" asks for 8 and yields 3.
std::vector<unsigned char> decode(const std::string& text) {
    std::vector<unsigned char> out(zen_base64_decode_len(text.c_str()));
    out.resize(zen_base64_decode(out.data(), text.c_str()));
    return out;
}

std::vector<unsigned char> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace

TEST(ZenBase64, KnownVectors) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(bytesOf(c.plain), false), c.encoded) << c.plain;
        // These inputs are far below 57 bytes, so asking for line breaks changes nothing.
        EXPECT_EQ(encode(bytesOf(c.plain), true), c.encoded) << c.plain;
        EXPECT_EQ(decode(c.encoded), bytesOf(c.plain)) << c.encoded;
    }
    // The first three bytes split into the six-bit values 62, 63, 62, 63, which exercises the last
    // two characters of the alphabet, "+" and "/".
    std::vector<unsigned char> high = {0xFB, 0xFF, 0xBF, 0x00, 0x10};
    EXPECT_EQ(encode(high, false), "+/+/ABA=");
    EXPECT_EQ(decode("+/+/ABA="), high);
}

TEST(ZenBase64, LengthFunctionsFollowTheirFormulas) {
    // 4 x ceil(n / 3) + 2 x floor(n / 57) + 8, worked out by hand.
    const struct {
        int n;
        int length;
    } encoded[] = {
        {0, 8},   {1, 12},  {2, 12},  {3, 12},    {4, 16},
        {56, 84}, {57, 86}, {58, 90}, {114, 164}, {4328, 5930},
    };
    // For 58 bytes: 4 x 20 + 2 x 1 + 8 = 90.
    for (const auto& c : encoded) EXPECT_EQ(zen_base64_encode_len(c.n), c.length) << c.n;
    // The expected lengths equal 3 x ceil(k / 4) + 5, where k counts the characters before the
    // first one that is neither whitespace nor in the alphabet. Whitespace counts: "Q U J D" has k
    // = 7, hence 3 x 2 + 5 = 11, while "QU*JDREVG" stops at k = 2 and gives 8.
    const struct {
        const char* text;
        int length;
    } cases[] = {
        {"", 5},          {"QUJD", 8},     {"QUJ", 8},       {"QUJDREVG", 11}, {"QUJD\r\nREVG", 14},
        {"QUJD=junk", 8}, {"Q U J D", 11}, {"QU*JDREVG", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(zen_base64_decode_len(c.text), c.length) << c.text;
}

TEST(ZenBase64, LineBreakAfterEvery57Bytes) {
    std::vector<unsigned char> bytes(58, 'x');
    std::string one = encode({bytes.begin(), bytes.begin() + 57}, true);
    // 57 bytes make 76 characters, and the break follows even when no data comes after it, giving
    // 78.
    ASSERT_EQ(one.size(), 78u);
    EXPECT_EQ(one.substr(76), "\r\n");
    EXPECT_EQ(one.find('\r'), 76u);

    std::string two = encode(bytes, true);
    // The 58th byte starts a second line with one padded group: 78 + 4 = 82.
    ASSERT_EQ(two.size(), 82u);
    EXPECT_EQ(two.substr(76, 2), "\r\n");
    EXPECT_EQ(two.substr(80), "==");

    std::vector<unsigned char> big(57 * 5 + 1, 'y');
    std::string plain = encode(big, false);
    EXPECT_EQ(plain.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(plain.size(), 4u * ((big.size() + 2) / 3));
    std::string broken = encode(big, true);
    // 286 bytes make 96 groups, or 384 characters. Five full lines add ten more, and the single
    // byte left over gets no break after it.
    EXPECT_EQ(broken.size(), plain.size() + 2 * 5);
    for (size_t line = 0; line < 5; ++line) EXPECT_EQ(broken.substr(line * 78 + 76, 2), "\r\n");
    EXPECT_EQ(decode(broken), big);
}

TEST(ZenBase64, DecoderPartialGroupsAndWhitespace) {
    const struct {
        const char* text;
        size_t bytes;
    } cases[] = {
        {"QUJD", 3},             // four characters
        {"QUJ=", 2},             // three characters then "="
        {"QU", 1},               // two characters
        {"Q", 0},                // a lone character carries no byte
        {"QUJD\r\nREVG", 6},     // a line break between two groups
        {" \tQUJD\nREVG\n", 6},  // whitespace before the first and after the last group
        {"QUJD=REVG", 3},        // "=" ends the text
        {"QUJD.REVG", 3},        // so does any other character outside the alphabet
    };
    // A character carries six bits, so a partial group of two gives one byte and one of three
    // gives two, whether or not padding follows.
    for (const auto& c : cases) EXPECT_EQ(decode(c.text).size(), c.bytes) << c.text;
    EXPECT_EQ(decode("QUJD\r\nREVG"), bytesOf("ABCDEF"));
    EXPECT_EQ(decode("QUJ="), bytesOf("AB"));
}

TEST(ZenBase64, RoundTripsOfRandomLengthsStayInsideTheirBuffers) {
    // The fixed seed repeats the same data on every run, so a failure can be reproduced.
    std::mt19937 rng(20130305);
    for (int round = 0; round < 400; ++round) {
        // The first 60 rounds take the lengths 0 to 59 in turn, covering every remainder by 3 and
        // both sides of the 57-byte line; later rounds draw from 0 to 5000.
        int n = round < 60 ? round : static_cast<int>(rng() % 5001);
        std::vector<unsigned char> bytes(n);
        for (auto& b : bytes) b = static_cast<unsigned char>(rng());
        for (bool lineBreaks : {false, true}) {
            // Guard bytes after the advertised sizes catch any write past them.
            const int guard = 16;
            int encodeLen = zen_base64_encode_len(n);
            // '#' is not a base64 character, a line break or a zero, so any encoder output in the
            // guard area would show.
            std::vector<char> text(encodeLen + guard, '#');
            int written = zen_base64_encode(text.data(), bytes.data(), n, lineBreaks);
            ASSERT_LE(written, encodeLen);
            for (int i = encodeLen; i < encodeLen + guard; ++i) ASSERT_EQ(text[i], '#');

            int decodeLen = zen_base64_decode_len(text.data());
            std::vector<unsigned char> out(decodeLen + guard, 0xA5);
            int got = zen_base64_decode(out.data(), text.data());
            ASSERT_EQ(got, n) << "length " << n << " lineBreaks " << lineBreaks;
            ASSERT_LE(got, decodeLen);
            for (int i = decodeLen; i < decodeLen + guard; ++i) ASSERT_EQ(out[i], 0xA5);
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
        }
    }
}

TEST(ZenBase64, RecordLengthEndsInOnePad) {
    std::vector<unsigned char> record(4328, 0);
    std::string text = encode(record, false);
    // 4328 is 3 x 1442 + 2, so the 1443rd group holds two bytes and needs a single "=".
    EXPECT_EQ(text.size(), 4u * 1443u);
    EXPECT_EQ(text.substr(text.size() - 2), "A=");
}

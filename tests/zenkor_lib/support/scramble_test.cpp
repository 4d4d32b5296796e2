// The scramble codec: round trips and the shape of its text.
#include <gtest/gtest.h>

#include <string>

#include "support/zen_scramble.h"

namespace {

TEST(Scramble, RoundTripsEveryByteAtManyPositions) {
    std::string data;
    // Since 37 is odd, i * 37 % 256 takes all 256 byte values in each run of 256 steps. The 1000
    // bytes also leave one over after 333 triples, so the round trip covers a padded last group.
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 37 % 256);
    std::string text = zenBase64Encode(data.data(), static_cast<int>(data.size()));
    EXPECT_EQ(zenBase64Decode(text), data);
}

TEST(Scramble, TextIsPlainBase64OfShiftedBytes) {
    const unsigned char zeros[3] = {0, 0, 0};
    // Shifts 13, 20, 27 give bytes 0D 14 1B, whose base64 is "DRQb".
    EXPECT_EQ(zenBase64Encode(zeros, 3), "DRQb");
    std::string text =
        zenBase64Encode("a much longer configuration value, over 57 bytes long!", 55);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    // Padding completes the last group: 55 bytes are 18 triples and one byte, so 19 groups or 76
    // characters.
    EXPECT_EQ(text.size() % 4, 0u);
}

TEST(Scramble, ShiftWrapsPastByteRange) {
    const unsigned char high[2] = {0xFF, 0xF0};
    std::string text = zenBase64Encode(high, 2);
    EXPECT_EQ(text, "DAQ=");  // 0xFF + 13 = 0x0C, 0xF0 + 20 = 0x04
    EXPECT_EQ(zenBase64Decode(text), std::string("\xFF\xF0"));
}

TEST(Scramble, DecodeSkipsWhiteSpace) {
    std::string text = zenBase64Encode("ad-unit-42", 10);
    // The break falls after the first group of four, in the middle of the data, so the decoder has
    // to carry on past it.
    std::string spaced = text.substr(0, 4) + "\r\n " + text.substr(4);
    EXPECT_EQ(zenBase64Decode(spaced), "ad-unit-42");
}

TEST(Scramble, EmptyInputs) {
    // A null pointer gives empty text even with a non-zero length.
    EXPECT_EQ(zenBase64Encode(nullptr, 5), "");
    EXPECT_EQ(zenBase64Encode("x", 0), "");
    EXPECT_EQ(zenBase64Decode(""), "");
}

}  // namespace

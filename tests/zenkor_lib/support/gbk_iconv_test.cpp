// The GBK table against the system's iconv (code page 936), on every code.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "support/zen_encoding.h"

namespace {

// Feeds codes one at a time to both iconv and the framework's converters and requires equal
// results, with a question mark expected wherever iconv refuses the input. SetUp opens one
// descriptor for each direction, and the tests pass it to run together with a single character.
// The two full sweeps count all differences but report only the first ten in detail.
class Cp936 : public ::testing::Test {
protected:
    void SetUp() override {
        // The byte order is spelled out so that each character is exactly four bytes with no byte
        // order mark in front.
        toUcs4_ = iconv_open("UCS-4LE", "CP936");
        fromUcs4_ = iconv_open("CP936", "UCS-4LE");
        if (toUcs4_ == kNone || fromUcs4_ == kNone) GTEST_SKIP() << "iconv has no CP936";
    }
    void TearDown() override {
        // TearDown also runs after a skip, when one or both descriptors may never have opened.
        if (toUcs4_ != kNone) iconv_close(toUcs4_);
        if (fromUcs4_ != kNone) iconv_close(fromUcs4_);
    }

    // iconv's conversion of in, or nothing when it rejects any byte.
    static bool run(iconv_t cd, std::string in, std::string& out) {
        // A call without buffers returns the descriptor to its initial state, so a rejected code
        // cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char buf[32];
        char* ip = in.data();
        size_t il = in.size();
        char* op = buf;
        size_t ol = sizeof buf;
        // Input left over counts as a rejection too, so a partly converted code is not taken as
        // valid.
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
        out.assign(buf, static_cast<size_t>(op - buf));
        return true;
    }

    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t toUcs4_ = kNone;
    iconv_t fromUcs4_ = kNone;
};

TEST_F(Cp936, EveryTwoByteCodeDecodesAsIconv) {
    int mismatches = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            std::string ucs4;
            std::wstring expected = L"?";
            if (run(toUcs4_, bytes, ucs4) && ucs4.size() == 4) {
                uint32_t cp = 0;
                // The lowest byte comes first, so the loop starts from the last: AC 20 00 00 gives
                // 0x20AC.
                for (int i = 3; i >= 0; --i) cp = cp << 8 | static_cast<unsigned char>(ucs4[i]);
                if (cp <= 0xFFFF) expected = std::wstring(1, static_cast<wchar_t>(cp));
            }
            std::wstring got = zen_gbk_to_wchar(bytes);
            // The counter rises only on a difference, because the second operand is not evaluated
            // otherwise.
            if (got != expected && ++mismatches <= 10)
                ADD_FAILURE() << std::hex << "code " << lead << trail << ": got "
                              << static_cast<uint32_t>(got.empty() ? 0 : got[0]) << ", iconv "
                              << static_cast<uint32_t>(expected[0]);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(Cp936, EveryCodePointEncodesAsIconv) {
    int mismatches = 0;
    for (uint32_t cp = 1; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // iconv refuses lone surrogates
        std::string ucs4(4, '\0');
        // Splits the value lowest byte first: 0x4F60 becomes 60 4F 00 00.
        for (int i = 0; i < 4; ++i) ucs4[i] = static_cast<char>(cp >> (8 * i) & 0xFF);
        std::string expected;
        if (!run(fromUcs4_, ucs4, expected)) expected = "?";
        if (cp == 0xF8F5) expected = "\xFF";  // the Windows pair iconv lacks, as 0xFF decodes
        std::string got = zen_wchar_to_gbk(std::wstring(1, static_cast<wchar_t>(cp)));
        if (got != expected && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "U+" << cp << " gives " << got.size()
                          << " bytes unlike iconv's " << expected.size();
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(Cp936, EverySingleByteDecodesAsDocumented) {
    for (int b = 0; b < 0x80; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(zen_gbk_to_wchar(one), std::wstring(1, static_cast<wchar_t>(b)));
    }
    std::string ucs4;
    ASSERT_TRUE(run(toUcs4_, "\x80", ucs4));
    // The length is given because the expected text contains zero bytes.
    EXPECT_EQ(ucs4, std::string("\xAC\x20\0\0", 4));
    EXPECT_EQ(zen_gbk_to_wchar("\x80"), L"\u20AC");
}

}  // namespace

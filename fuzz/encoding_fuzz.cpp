// Text conversions: the framework's GBK, UTF-8 and wide forms (and the URL form built on them)
// and the engine's UTF-8 decoder. What a decoder gives, encoded again and decoded, comes back
// the same; no decoder gives a surrogate or a point beyond the range it promises; the engine's
// decoder reproduces well-formed input exactly; the URL form holds only its kept characters
// and %XX escapes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/zen_encoding.h"
#include "trellis/text/utf8.h"

namespace {

bool isSurrogate(uint32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

// The harness's own encoder, the oracle for the engine's decoder.
std::string encode(const std::vector<char32_t>& points) {
    std::string out;
    for (char32_t c : points) {
        const uint32_t cp = c;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void checkWide(const std::wstring& wide, const char* rule) {
    for (wchar_t w : wide) {
        const auto cp = static_cast<uint32_t>(w);
        FUZZ_CHECK(cp <= 0xFFFF && !isSurrogate(cp), rule);
    }
}

void checkUrl(const std::string& url) {
    static constexpr std::string_view kKept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!$'()*-._";
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            FUZZ_CHECK(kKept.find(url[i]) != std::string_view::npos,
                       "the URL form keeps only its set");
            continue;
        }
        FUZZ_CHECK(i + 2 < url.size(), "an escape has two digits");
        for (size_t d = i + 1; d <= i + 2; ++d)
            FUZZ_CHECK(url[d] != '\0' && std::strchr("0123456789ABCDEF", url[d]),
                       "an escape has two upper-case hex digits");
        i += 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // UTF-8 to wide and back.
    const std::wstring fromUtf8 = zen_utf8_to_wchar(bytes);
    checkWide(fromUtf8, "UTF-8 decodes to BMP points without surrogates");
    FUZZ_CHECK(zen_utf8_to_wchar(zen_wchar_to_utf8(fromUtf8)) == fromUtf8,
               "a UTF-8 re-read equals what was written");

    // GBK to wide and back.
    const std::wstring fromGbk = zen_gbk_to_wchar(bytes);
    checkWide(fromGbk, "GBK decodes to BMP points without surrogates");
    FUZZ_CHECK(zen_gbk_to_wchar(zen_wchar_to_gbk(fromGbk)) == fromGbk,
               "a GBK re-read equals what was written");
    checkUrl(zen_gbk_to_url_utf8(bytes));

    // Any wide units (the input read as wchar_t), as callers may pass.
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), data, wide.size() * sizeof(wchar_t));
    const std::wstring normal = zen_utf8_to_wchar(zen_wchar_to_utf8(wide));
    FUZZ_CHECK(zen_utf8_to_wchar(zen_wchar_to_utf8(normal)) == normal,
               "wide to UTF-8 and back settles after one pass");
    const std::wstring viaGbk = zen_gbk_to_wchar(zen_wchar_to_gbk(wide));
    FUZZ_CHECK(zen_gbk_to_wchar(zen_wchar_to_gbk(viaGbk)) == viaGbk,
               "wide to GBK and back settles after one pass");
    checkUrl(zen_wchar_to_url_utf8(wide));

    // The engine's decoder: stepping and the whole-string form agree, and well-formed input
    // is reproduced exactly.
    std::vector<char32_t> stepped;
    bool replaced = false;
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t before = pos;
        const char32_t cp = trellis::decodeUtf8(bytes, pos);
        FUZZ_CHECK(pos > before && pos <= bytes.size(), "each step takes one to four bytes");
        FUZZ_CHECK(pos - before <= 4, "each step takes one to four bytes");
        FUZZ_CHECK(static_cast<uint32_t>(cp) <= 0x10FFFF && !isSurrogate(cp),
                   "a decoded point is a scalar value");
        replaced = replaced || cp == trellis::kReplacementChar;
        stepped.push_back(cp);
    }
    FUZZ_CHECK(trellis::decodeUtf8(bytes) == stepped, "the whole-string decode equals stepping");
    if (!replaced) FUZZ_CHECK(encode(stepped) == bytes, "well-formed input is reproduced exactly");
    return 0;
}

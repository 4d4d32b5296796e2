/*
 * Converts text between GBK, UTF-8 and wide strings, with the wide form as the hub: the
 * narrow-to-narrow functions and the GBK URL encoder decode to wide first and encode from there.
 * Decoders walk the input by lead byte and consume at least one byte per round, so broken input
 * cannot stall them. Encoding to GBK depends on a reverse table built on first use and then only
 * read. UTF-8 output and percent encoding share one routine that produces the bytes.
 */
#include "support/zen_encoding.h"

#include <array>

#include "support/zen_gbk_table.h"

namespace zen_gbk_detail {

// Entries hold 0 where a code point has no GBK code, so callers must test for 0 before writing
// bytes. The function-local static makes the first call build the table exactly once even if
// threads race, and the pointer stays valid for the whole run.
const uint16_t* ucs2ToGbk() {
    // Built once: the first two-byte code of each code point, then the generated corrections.
    static const std::array<uint16_t, 65536> table = [] {
        std::array<uint16_t, 65536> t{};
        for (unsigned cp = 1; cp < 0x80; ++cp) t[cp] = static_cast<uint16_t>(cp);
        for (int index = 0; index < kGbkPairCount; ++index) {
            uint16_t cp = kGbkToUcs2[index];
            // Skips codes without a character and keeps an entry that is already set. ASCII
            // therefore stays one byte, and when several pairs decode to the same code point the
            // lowest index wins.
            if (cp == 0 || t[cp] != 0) continue;
            // Reverses gbkPairIndex, whose trail range leaves out 0x7F. Index 63 first gives trail
            // 0x7F, which the step below moves to 0x80, so the code is 0x8180; index 190 starts
            // the next lead with 0x8240.
            unsigned lead = 0x81 + static_cast<unsigned>(index / 190);
            unsigned trail = 0x40 + static_cast<unsigned>(index % 190);
            if (trail >= 0x7F) ++trail;
            t[cp] = static_cast<uint16_t>(lead << 8 | trail);
        }
        // Corrections must come after the inversion because they overwrite its results; one with
        // the value 0 removes a mapping.
        for (int i = 0; i < kUcs2CorrectionCount; ++i)
            t[kUcs2Corrections[i].codePoint] = kUcs2Corrections[i].gbk;
        return t;
    }();
    return table.data();
}

}  // namespace zen_gbk_detail

namespace {

constexpr wchar_t kReplacement = L'?';

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Writes the UTF-8 form of cp (at most U+10FFFF) into bytes; returns how many were written.
int encodeUtf8(uint32_t cp, unsigned char (&bytes)[4]) {
    if (cp < 0x80) {
        bytes[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        // U+4E2D, for example, splits into 4, 0x38 and 0x2D and becomes E4 B8 AD.
        bytes[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
    bytes[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

void appendUtf8(std::string& out, uint32_t cp) {
    unsigned char bytes[4];
    int n = encodeUtf8(cp, bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

bool isHighSurrogate(uint32_t cp) {
    return cp >= 0xD800 && cp <= 0xDBFF;
}
bool isLowSurrogate(uint32_t cp) {
    return cp >= 0xDC00 && cp <= 0xDFFF;
}

// wchar_t is signed on this platform; negative units read as huge code points.
uint32_t unitValue(wchar_t w) {
    return static_cast<uint32_t>(w);
}

}  // namespace

// The lead byte's high bits choose the sequence length, and every continuation byte is
// bounds-checked before it is read. No sequence yields more units than it has bytes, so the
// reserved size is enough.
std::wstring zen_utf8_to_wchar(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    size_t i = 0;
    while (i < n) {
        unsigned char b0 = byte(i);
        if (b0 < 0x80) {
            out += static_cast<wchar_t>(b0);
            i += 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            if (i + 1 < n && isContinuation(byte(i + 1))) {
                out += static_cast<wchar_t>((b0 & 0x1F) << 6 | (byte(i + 1) & 0x3F));
                i += 2;
            } else {
                // Only the lead byte is dropped, so the byte that broke the sequence is decoded on
                // its own: C3 41 gives "?A".
                out += kReplacement;
                i += 1;
            }
        } else if ((b0 & 0xF0) == 0xE0) {
            if (i + 1 < n && isContinuation(byte(i + 1))) {
                if (i + 2 < n && isContinuation(byte(i + 2))) {
                    uint32_t cp =
                        (b0 & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
                    // Surrogate values are not characters in UTF-8, so they are replaced here and
                    // never reach the wide string.
                    out += (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : static_cast<wchar_t>(cp);
                    i += 3;
                } else {
                    out += kReplacement;
                    i += 2;
                }
            } else {
                out += kReplacement;
                i += 1;
            }
        } else if ((b0 & 0xF8) == 0xF0) {
            if (i + 3 < n && isContinuation(byte(i + 1)) && isContinuation(byte(i + 2)) &&
                isContinuation(byte(i + 3))) {
                uint32_t cp = (b0 & 0x07u) << 18 | (byte(i + 1) & 0x3Fu) << 12 |
                              (byte(i + 2) & 0x3Fu) << 6 | (byte(i + 3) & 0x3Fu);
                // Beyond U+FFFF: one "?" per UTF-16 unit the character would take.
                out += (cp >= 0x10000 && cp <= 0x10FFFF) ? L"??" : L"?";
                i += 4;
            } else {
                out += kReplacement;
                i += 1;
            }
        } else {
            // Reached by a continuation byte without a lead and by 0xF8 to 0xFF, which start no
            // sequence handled here.
            out += kReplacement;
            i += 1;
        }
    }
    return out;
}

std::wstring zen_gbk_to_wchar(std::string_view gbk) {
    std::wstring out;
    out.reserve(gbk.size());
    const size_t n = gbk.size();
    size_t i = 0;
    while (i < n) {
        unsigned char lead = static_cast<unsigned char>(gbk[i]);
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            i += 1;
        } else if (lead == 0x80) {
            out += static_cast<wchar_t>(0x20AC);
            i += 1;
        } else if (lead == 0xFF) {
            out += static_cast<wchar_t>(0xF8F5);
            i += 1;
        } else {
            // A lead byte always takes the byte after it, whether or not the pair is valid.
            if (i + 1 >= n) {
                out += kReplacement;
                i += 1;
                continue;
            }
            unsigned char trail = static_cast<unsigned char>(gbk[i + 1]);
            uint16_t cp = 0;
            // The trail must be checked before the lookup, because gbkPairIndex is defined only
            // for valid trails. The lead is 0x81 to 0xFE by now, so the largest index is 125 * 190
            // + 189 = 23939, the last entry.
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
                cp = zen_gbk_detail::kGbkToUcs2[zen_gbk_detail::gbkPairIndex(lead, trail)];
            out += cp != 0 ? static_cast<wchar_t>(cp) : kReplacement;
            i += 2;
        }
    }
    return out;
}

std::string zen_wchar_to_utf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size() * 3);
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t cp = unitValue(wide[i]);
        if (isHighSurrogate(cp) && i + 1 < wide.size() && isLowSurrogate(unitValue(wide[i + 1]))) {
            uint32_t low = unitValue(wide[i + 1]);
            // Each half carries ten bits above the 0x10000 base: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = U+1F600. The extra increment below skips the low half, which has been
            // used.
            appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else if (cp > 0xFFFF) {
            out += '?';
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

std::string zen_wchar_to_gbk(std::wstring_view wide) {
    const uint16_t* table = zen_gbk_detail::ucs2ToGbk();
    std::string out;
    out.reserve(wide.size() * 2);
    for (wchar_t w : wide) {
        uint32_t cp = unitValue(w);
        if (cp == 0) {
            out += '\0';  // the table cannot say "maps to 0", since 0 means "no mapping"
            continue;
        }
        // The range test guards the array index; a negative wchar_t also fails it, since unitValue
        // turns it into a huge number.
        uint16_t value = cp <= 0xFFFF ? table[cp] : 0;
        if (value == 0) {
            out += '?';
        } else if (value <= 0x80 || value == 0xFF) {
            out += static_cast<char>(value);
        } else {
            // The lead byte goes first, the order in which zen_gbk_to_wchar reads a pair.
            out += static_cast<char>(value >> 8);
            out += static_cast<char>(value & 0xFF);
        }
    }
    return out;
}

// A four-byte UTF-8 character has already become two "?" in the wide step, so it takes two in the
// GBK text as well.
std::string zen_utf8_to_gbk(std::string_view utf8) {
    return zen_wchar_to_gbk(zen_utf8_to_wchar(utf8));
}

std::string zen_gbk_to_utf8(std::string_view gbk) {
    return zen_wchar_to_utf8(zen_gbk_to_wchar(gbk));
}

std::string zen_wchar_to_url_utf8(std::wstring_view wide) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto isKept = [](uint32_t cp) {
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9'))
            return true;
        // The test against 0x80 must precede the cast: cut to a char, U+0121 would become 0x21 and
        // pass as "!".
        return cp < 0x80 &&
               std::string_view("!$'()*-._").find(static_cast<char>(cp)) != std::string_view::npos;
    };
    std::string out;
    out.reserve(wide.size() * 3);
    for (wchar_t w : wide) {
        uint32_t cp = unitValue(w);
        // The substitute "?" is not in the kept set, so it comes out as %3F.
        if (cp > 0xFFFF) cp = '?';  // outside the two- and three-byte forms
        if (isKept(cp)) {
            out += static_cast<char>(cp);
            continue;
        }
        // Each UTF-8 byte is escaped separately: U+4E2D gives %E4%B8%AD, and a space gives %20,
        // not "+".
        unsigned char bytes[4];
        int n = encodeUtf8(cp, bytes);
        for (int i = 0; i < n; ++i) {
            out += '%';
            out += kHex[bytes[i] >> 4];
            out += kHex[bytes[i] & 0x0F];
        }
    }
    return out;
}

std::string zen_gbk_to_url_utf8(std::string_view gbk) {
    return zen_wchar_to_url_utf8(zen_gbk_to_wchar(gbk));
}

/*
 * Converts bytes to base64 text and back in buffers the caller provides. Callers size the buffer
 * with the matching length function first, because neither codec checks the room itself. Both
 * directions work through whole groups of three bytes or four characters and then finish a shorter
 * last group.
 */
#include "support/zen_base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 19;  // 76 characters

constexpr int8_t kWhitespace = -2;
constexpr int8_t kStop = -1;

// Maps every byte to its 6-bit value, kWhitespace, or kStop (anything else ends the text).
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Starting from kStop makes "=", the terminating zero and bytes above 127 end the text without
    // tests of their own.
    for (auto& entry : table) entry = kStop;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    table[' '] = table['\t'] = table['\r'] = table['\n'] = kWhitespace;
    return table;
}

constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

}  // namespace

int zen_base64_encode_len(int n) {
    if (n < 0) n = 0;
    // For n = 100 this gives 4 * 34 + 2 * 1 + 8 = 146, while the text needs 136 characters, one CR
    // LF and the zero, 139 bytes.
    return 4 * ((n + 2) / 3) + 2 * (n / 57) + 8;
}

int zen_base64_encode(char* out, const unsigned char* in, int n, bool lineBreaks) {
    char* p = out;
    int groups = 0;
    int i = 0;
    for (; i + 3 <= n; i += 3) {
        // The bytes 4D 61 6E (hex) give v = 0x4D616E, whose 6-bit parts 19, 22, 5 and 46 become
        // "TWFu".
        uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *p++ = kAlphabet[(v >> 18) & 63];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = kAlphabet[(v >> 6) & 63];
        *p++ = kAlphabet[v & 63];
        if (lineBreaks && ++groups == kGroupsPerLine) {
            *p++ = '\r';
            *p++ = '\n';
            groups = 0;
        }
    }
    int rest = n - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: 4D alone gives "TQ==", and 4D 61 gives "TWE=".
        uint32_t v = uint32_t{in[i]} << 16;
        if (rest == 2) v |= uint32_t{in[i + 1]} << 8;
        *p++ = kAlphabet[(v >> 18) & 63];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
    *p = '\0';
    return static_cast<int>(p - out) + 1;
}

int zen_base64_decode_len(const char* text) {
    int v = 0;
    while (kDecode[static_cast<unsigned char>(text[v])] != kStop) ++v;
    // Six characters give 9 / 4 * 3 + 5 = 11, more than the 4 bytes they decode to. Counted
    // whitespace only adds room.
    return (v + 3) / 4 * 3 + 5;
}

int zen_base64_decode(unsigned char* out, const char* text) {
    unsigned char* p = out;
    uint32_t bits = 0;
    int count = 0;  // characters in the current group
    // No length is checked; the terminating zero is what ends the loop at the latest.
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text);; ++s) {
        int8_t value = kDecode[*s];
        if (value == kWhitespace) continue;
        if (value == kStop) break;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            *p++ = static_cast<unsigned char>(bits >> 16);
            *p++ = static_cast<unsigned char>(bits >> 8);
            *p++ = static_cast<unsigned char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // A final partial group of 2 or 3 characters carries 1 or 2 bytes; a lone character none.
    if (count == 2) {
        *p++ = static_cast<unsigned char>(bits >> 4);
    } else if (count == 3) {
        *p++ = static_cast<unsigned char>(bits >> 10);
        *p++ = static_cast<unsigned char>(bits >> 2);
    }
    return static_cast<int>(p - out);
}

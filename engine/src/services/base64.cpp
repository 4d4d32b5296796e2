/*
 * Converts bytes to padded base64 text and back. Encoding turns three bytes at a time into four
 * characters; decoding gathers 6-bit values in an accumulator, skips whitespace and leaves the
 * output empty on failure.
 */
#include "trellis/services/base64.h"

#include <array>

namespace trellis {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, or -1 for bytes outside the alphabet.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string encodeBase64(std::span<const uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing low bytes count as zero. The single byte 77 gives 19 and 16, so "TQ==".
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool decodeBase64(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int pending = 0;  // characters of the current group seen so far (0 to 3)
    int padding = 0;
    for (char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int v = kDecode[static_cast<unsigned char>(c)];
        // Padding is only counted, so any later alphabet character shows that it was not at the
        // end.
        if (v < 0 || padding > 0) {  // outside the alphabet, or data after the padding
            out.clear();
            return false;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++pending == 4) {
            out.push_back(static_cast<uint8_t>(acc >> 16));
            out.push_back(static_cast<uint8_t>(acc >> 8));
            out.push_back(static_cast<uint8_t>(acc));
            acc = 0;
            pending = 0;
        }
    }
    // A last group of one character carries less than a byte; padding must follow a short group.
    if (pending == 1 || padding > 2 || (padding > 0 && pending == 0)) {
        // Absent padding is accepted: "TQ" decodes like "TQ==".
        out.clear();
        return false;
    }
    if (pending == 2) {
        // Two characters hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 =
        // 1232, and 1232 >> 4 is 77.
        out.push_back(static_cast<uint8_t>(acc >> 4));
    } else if (pending == 3) {
        // Three characters hold 18 bits: two bytes above 2 filler bits.
        out.push_back(static_cast<uint8_t>(acc >> 10));
        out.push_back(static_cast<uint8_t>(acc >> 2));
    }
    return true;
}

}  // namespace trellis

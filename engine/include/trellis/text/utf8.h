// UTF-8 decoding for the text renderers: malformed input never stops a label, it shows up as
// U+FFFD so the caller can draw or skip it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace trellis {

/// The replacement code point given for every malformed UTF-8 sequence.
inline constexpr char32_t kReplacementChar = 0xFFFD;

/// Decodes the code point starting at text[pos] and advances pos past it (at least one byte);
/// overlong forms, surrogates, values above U+10FFFF and cut sequences give kReplacementChar.
char32_t decodeUtf8(std::string_view text, size_t& pos);

/// Decodes a whole string into code points (see decodeUtf8 for malformed input).
std::vector<char32_t> decodeUtf8(std::string_view text);

}  // namespace trellis

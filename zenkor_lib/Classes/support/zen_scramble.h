// The framework's scramble codec for configuration values kept in the program (ad ids,
// analytics keys, the report address): byte i is shifted up by 13 + 7 i (mod 256), and the
// shifted bytes are written as standard base64 without line breaks.
#pragma once

#include <string>
#include <string_view>

/// Scrambles length bytes of data into base64 text; null data or a length of 0 or less give "".
std::string zenBase64Encode(const void* data, int length);
/// Base64-decodes text (white space skipped; decoding stops at the first other character)
/// and undoes the shift.
std::string zenBase64Decode(std::string_view text);

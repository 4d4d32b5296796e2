// Standard base64 (RFC 4648 alphabet with "=" padding) for the engine's own formats: the
// <data> elements of property lists and the embedded images of particle files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trellis {

/// Encodes bytes as base64 on one line, padded with "=".
std::string encodeBase64(std::span<const uint8_t> bytes);

/// Decodes base64 text, skipping ASCII whitespace anywhere; false (and `out` cleared) on a
/// character outside the alphabet, misplaced padding or a dangling single character.
bool decodeBase64(std::string_view text, std::vector<uint8_t>& out);

}  // namespace trellis

// Horizontal alignment of text lines, shared by the bitmap-font and system-font renderers.
#pragma once

#include <cstdint>

namespace trellis {

/// Where each line sits within the width of the text block.
enum class TextAlign : uint8_t { Left, Center, Right };

}  // namespace trellis

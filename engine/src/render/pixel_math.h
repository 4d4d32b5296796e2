// 8-bit channel arithmetic shared by the texture loader and the rasterizer.
#pragma once

#include <cstdint>

namespace trellis {

/// c * a / 255 rounded to nearest, exact for 8-bit c and a (used to premultiply by alpha).
inline uint32_t mul255(uint32_t c, uint32_t a) {
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace trellis

// Small fixtures for the rasterizer tests: pictures built in code and float reference math.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "trellis/base/geometry.h"
#include "trellis/base/log.h"
#include "trellis/base/ref.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/texture.h"

namespace trellis::testing {

/// Straight RGBA bytes of a width x height picture whose pixel (x, y) is colorAt(x, y).
inline std::vector<uint8_t> makeRgba(int width, int height,
                                     const std::function<Color4B(int, int)>& colorAt) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Color4B c = colorAt(x, y);
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    return rgba;
}

/// An opaque colour that differs for every (x, y) below 16 x 16.
inline Color4B distinctColor(int x, int y) {
    return {static_cast<uint8_t>(20 + x * 13), static_cast<uint8_t>(30 + y * 11),
            static_cast<uint8_t>(200 - x * 5 - y * 3), 255};
}

/// Largest channel difference between two colours.
inline int colorDistance(Color4B a, Color4B b) {
    return std::max(
        {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

inline std::string describe(Color4B c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + ")";
}

using pomaria::testing::LogCapture;

/// Each test runs inside its own autorelease pool, drained when it ends.
class RenderTest : public ::testing::Test {
protected:
    AutoreleasePool pool_;
};

}  // namespace trellis::testing

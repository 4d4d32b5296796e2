// The rasterizer's row loops: compositing, filling and bilinear sampling of one row of pixels.
// They are built once per instruction set (row_kernels_baseline.cpp, row_kernels_avx2.cpp) and
// reached through a table of function pointers picked at run time. Pixels are premultiplied
// 32-bit words with red in the low byte. Internal to the renderer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trellis/render/texture.h"

namespace trellis::raster {

/// Tint and opacity as factors of 0..255 for the red/blue and green/alpha byte pairs of up to
/// eight pixels (the pattern repeats, so fewer pixels use a prefix).
struct Modulation {
    uint16_t rb[16], ga[16];
};

/// Texel bounds a draw may read: columns [x0, x1), rows [y0, y1).
struct TexelBounds {
    int x0, y0, x1, y1;
};

/// Reads premultiplied texels of an RGBA8888 texture.
struct Fetch8888 {
    const uint32_t* pixels;
    int stride;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
};

/// Reads texels of an RGBA4444 texture, premultiplied on the way.
struct Fetch4444 {
    const uint16_t* pixels;
    int stride;
    uint32_t at(int x, int y) const {
        return expand4444(pixels[static_cast<size_t>(y) * stride + x]);
    }
};

/// The weights of one output of the horizontal sampling pass, whose second column weighs w
/// (0..255) out of 256: 256 - w four times (the first column's channels), then w four times.
struct ColumnWeights {
    uint16_t lanes[8];
};

/// One instruction set's row loops.
struct RowKernels {
    /// Composites n premultiplied source pixels onto dst: source-over, or additive when `add`;
    /// with `mod` each source channel is first multiplied by its factor in m / 255.
    void (*compositeRow)(uint32_t* dst, const uint32_t* src, int n, bool mod, bool add,
                         const Modulation& m);
    /// The same from n RGBA4444 pixels, widened to premultiplied RGBA8888 on the way.
    void (*compositeRow4444)(uint32_t* dst, const uint16_t* src, int n, bool mod, bool add,
                             const Modulation& m);
    /// Source-over of one premultiplied colour onto n pixels.
    void (*fillRow)(uint32_t* dst, int n, uint32_t color);
    /// Fills out[0..n) with bilinear samples starting at 16.16 texel coordinates (fx, fy) and
    /// stepping (dx, dy) a pixel; texel centres sit at half-integers, reads clamp to the bounds.
    void (*sampleRow8888)(const Fetch8888& tex, const TexelBounds& tb, int64_t fx, int64_t fy,
                          int64_t dx, int64_t dy, int n, uint32_t* out);
    /// The same from an RGBA4444 texture.
    void (*sampleRow4444)(const Fetch4444& tex, const TexelBounds& tb, int64_t fx, int64_t fy,
                          int64_t dx, int64_t dy, int n, uint32_t* out);
    /// Vertical pass of separable sampling: out[k] for texel columns first + k (up to last)
    /// mixes rows ya and yb with weight wy (0..255) of yb; outside columns repeat the edge.
    /// (RGBA4444 textures have their two rows widened by expand4444Row first.)
    void (*mixRows)(const Fetch8888& tex, const TexelBounds& tb, int ya, int yb, uint32_t wy,
                    int first, int last, uint32_t* out);
    /// Horizontal pass: out[i] mixes mixed[index[i]] and mixed[index[i] + 1] with the weights
    /// weights[i].
    void (*mixColumns)(const uint32_t* mixed, const int32_t* index, const ColumnWeights* weights,
                       int n, uint32_t* out);
    /// Widens n RGBA4444 pixels to premultiplied RGBA8888, exactly as expand4444 does.
    void (*expand4444Row)(const uint16_t* src, int n, uint32_t* out);
    /// The instruction set's name, for logs and benchmarks.
    const char* name;
};

/// The loops every x86-64 (and every other) machine runs: four pixels a step.
const RowKernels& baselineRowKernels();
/// The AVX2 loops (eight pixels a step), or null when not built in or the machine lacks AVX2.
const RowKernels* avx2RowKernels();

/// The linear mix of two premultiplied pixels, w in 0..255 (weight of q out of 256), rounded.
inline uint32_t lerpPixel(uint32_t p, uint32_t q, uint32_t w) {
    uint32_t iw = 256 - w;
    uint32_t rb = ((p & 0xff00ff) * iw + (q & 0xff00ff) * w + 0x800080) >> 8;
    uint32_t ag = ((p >> 8) & 0xff00ff) * iw + ((q >> 8) & 0xff00ff) * w + 0x800080;
    return (rb & 0xff00ff) | (ag & 0xff00ff00);
}

}  // namespace trellis::raster

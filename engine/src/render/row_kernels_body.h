// The row loops written once over GCC vector types of a chosen width: a step of Step pixels
// fills one vector register (4 for 16-byte SSE2 vectors, 8 for 32-byte AVX2 ones); loops that
// widen pixels to 16-bit channels take half as many. Included only by the per-instruction-set
// files, which wrap each body in a function built for their target. Helpers that take or
// return vectors are always inlined, so no vector crosses a call between code built for two
// targets (which is what GCC's -Wpsabi note about 32-byte vectors warns of).
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>

#include "row_kernels.h"

#pragma GCC diagnostic ignored "-Wpsabi"
#define TRELLIS_INLINE inline __attribute__((always_inline))

namespace trellis::raster {

// Pixels are handled as 32-bit words with red in the low byte, which is the R, G, B, A byte
// order in memory only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "the rasterizer assumes little-endian");

// Vector types for P pixels.
template <int P>
struct Lanes {
    typedef uint32_t Pixels __attribute__((vector_size(4 * P)));  // packed pixels
    typedef uint16_t Pairs __attribute__((vector_size(4 * P)));   // byte pairs of packed pixels
    typedef uint8_t Bytes __attribute__((vector_size(4 * P)));
    typedef uint16_t Wide __attribute__((vector_size(8 * P)));  // one 16-bit lane a channel
};

template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels loadPixels(const uint32_t* p) {
    typename Lanes<P>::Pixels v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int P>
TRELLIS_INLINE void storePixels(uint32_t* p, typename Lanes<P>::Pixels v) {
    std::memcpy(p, &v, sizeof v);
}

// Packed pixels (or bytes) widened to one 16-bit lane a channel, and back.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Wide widen(typename Lanes<P>::Pixels v) {
    return __builtin_convertvector((typename Lanes<P>::Bytes)v, typename Lanes<P>::Wide);
}

template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels narrow(typename Lanes<P>::Wide v) {
    return (typename Lanes<P>::Pixels) __builtin_convertvector(v, typename Lanes<P>::Bytes);
}

// Mixes a and b lane by lane, w (0..255, one a pixel) being b's weight out of 256; rounded.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels mix(typename Lanes<P>::Pixels a,
                                             typename Lanes<P>::Pixels b,
                                             typename Lanes<P>::Pixels w) {
    const typename Lanes<P>::Wide ww = widen<P>(w * 0x01010101u);
    return narrow<P>((widen<P>(a) * (256 - ww) + widen<P>(b) * ww + 128) >> 8);
}

// Per 16-bit lane: x * f / 255 rounded, for byte pairs x and factors f of at most 255.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels mulPairs(typename Lanes<P>::Pixels x,
                                                  typename Lanes<P>::Pairs f) {
    typedef typename Lanes<P>::Pairs Pairs;
    Pairs t = (Pairs)x * f + 128;
    return (typename Lanes<P>::Pixels)((t + (t >> 8)) >> 8);
}

// Every channel times the matching factor / 255: rb holds the factors of red and blue, ga of
// green and alpha, as 16-bit lanes over the pixels' byte pairs.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels mulChannels(typename Lanes<P>::Pixels v,
                                                     typename Lanes<P>::Pairs rb,
                                                     typename Lanes<P>::Pairs ga) {
    return mulPairs<P>(v & 0x00ff00ffu, rb) | mulPairs<P>((v >> 8) & 0x00ff00ffu, ga) << 8;
}

// Source-over of premultiplied s onto d: s + d * (255 - source alpha) / 255 per channel,
// never above 255.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels over(typename Lanes<P>::Pixels s,
                                              typename Lanes<P>::Pixels d) {
    const typename Lanes<P>::Pixels inv = 255 - (s >> 24);
    const typename Lanes<P>::Pairs f = (typename Lanes<P>::Pairs)(inv | inv << 16);
    return s + mulChannels<P>(d, f, f);
}

// Composites P premultiplied source pixels onto dst. Mod: multiply each source channel by its
// factor / 255 first (tint and opacity); Add: additive blending instead of source-over.
template <int P, bool Mod, bool Add>
TRELLIS_INLINE void compositeN(uint32_t* dst, const uint32_t* src, const Modulation& m) {
    typedef typename Lanes<P>::Pixels Pixels;
    typedef typename Lanes<P>::Pairs Pairs;
    typedef typename Lanes<P>::Bytes Bytes;
    // The alpha bytes, tested with plain 32-bit words (cheaper than lane extraction).
    uint32_t any = 0, all = 0xff000000u;
    for (int k = 0; k < P; ++k) any |= src[k], all &= src[k];
    if ((any & 0xff000000u) == 0) return;  // premultiplied: alpha 0 means nothing to add
    if (!Mod && !Add && (all & 0xff000000u) == 0xff000000u) {
        std::memcpy(dst, src, sizeof(Pixels));
        return;
    }
    Pixels s = loadPixels<P>(src);
    if (Mod) {
        Pairs rb, ga;
        std::memcpy(&rb, m.rb, sizeof rb);
        std::memcpy(&ga, m.ga, sizeof ga);
        s = mulChannels<P>(s, rb, ga);
    }
    const Pixels d = loadPixels<P>(dst);
    if (Add) {
        const Bytes a = (Bytes)d, b = (Bytes)s;
        const Bytes sum = a + b;
        storePixels<P>(dst, (Pixels)(sum < a ? Bytes{} + 255 : sum));
    } else {
        storePixels<P>(dst, over<P>(s, d));
    }
}

template <int Step, bool Mod, bool Add>
TRELLIS_INLINE void compositeRowBody(uint32_t* dst, const uint32_t* src, int n,
                                     const Modulation& m) {
    int i = 0;
    for (; i + Step <= n; i += Step) compositeN<Step, Mod, Add>(dst + i, src + i, m);
    if (Step > 4 && i + 4 <= n) compositeN<4, Mod, Add>(dst + i, src + i, m), i += 4;
    if (i + 2 <= n) compositeN<2, Mod, Add>(dst + i, src + i, m), i += 2;
    if (i < n) compositeN<1, Mod, Add>(dst + i, src + i, m);
}

/// Composites a row with the blend picked at run time (see RowKernels::compositeRow).
template <int Step>
TRELLIS_INLINE void compositeRowAny(uint32_t* dst, const uint32_t* src, int n, bool mod, bool add,
                                    const Modulation& m) {
    if (add) {
        mod ? compositeRowBody<Step, true, true>(dst, src, n, m)
            : compositeRowBody<Step, false, true>(dst, src, n, m);
    } else {
        mod ? compositeRowBody<Step, true, false>(dst, src, n, m)
            : compositeRowBody<Step, false, false>(dst, src, n, m);
    }
}

/// Source-over of one constant premultiplied colour onto n pixels.
template <int Step>
TRELLIS_INLINE void fillRowBody(uint32_t* dst, int n, uint32_t color) {
    if ((color >> 24) == 255) {
        std::fill(dst, dst + n, color);
        return;
    }
    typedef typename Lanes<Step>::Pixels Pixels;
    const Pixels c = Pixels{} + color;
    int i = 0;
    for (; i + Step <= n; i += Step) {
        storePixels<Step>(dst + i, over<Step>(c, loadPixels<Step>(dst + i)));
    }
    for (; i < n; ++i) {
        typename Lanes<1>::Pixels one = {color};
        dst[i] = over<1>(one, loadPixels<1>(dst + i))[0];
    }
}

/// Bilinear samples along a row (see RowKernels::sampleRow8888).
template <int Step, class Fetch>
TRELLIS_INLINE void sampleRowBody(const Fetch& tex, const TexelBounds& tb, int64_t fx, int64_t fy,
                                  int64_t dx, int64_t dy, int n, uint32_t* out) {
    constexpr int P = Step / 2;
    typedef typename Lanes<P>::Pixels Pixels;
    const int64_t half = 1 << 15;
    // One texel position: the top-left texel of the 2 x 2 block and the two weights.
    auto locate = [&](int64_t px, int64_t py, int& x0, int& x1, int& y0, int& y1, uint32_t& wx,
                      uint32_t& wy) {
        const int64_t sx = px - half, sy = py - half;
        x0 = static_cast<int>(sx >> 16), y0 = static_cast<int>(sy >> 16);
        wx = static_cast<uint32_t>((sx >> 8) & 255), wy = static_cast<uint32_t>((sy >> 8) & 255);
        x1 = std::clamp(x0 + 1, tb.x0, tb.x1 - 1), y1 = std::clamp(y0 + 1, tb.y0, tb.y1 - 1);
        x0 = std::clamp(x0, tb.x0, tb.x1 - 1), y0 = std::clamp(y0, tb.y0, tb.y1 - 1);
    };
    int i = 0;
    for (; i + P <= n; i += P) {
        Pixels p00{}, p01{}, p10{}, p11{}, wx{}, wy{};
        for (int k = 0; k < P; ++k, fx += dx, fy += dy) {
            int x0, x1, y0, y1;
            uint32_t wxk, wyk;
            locate(fx, fy, x0, x1, y0, y1, wxk, wyk);
            p00[k] = tex.at(x0, y0), p01[k] = tex.at(x1, y0);
            p10[k] = tex.at(x0, y1), p11[k] = tex.at(x1, y1);
            wx[k] = wxk, wy[k] = wyk;
        }
        storePixels<P>(out + i, mix<P>(mix<P>(p00, p01, wx), mix<P>(p10, p11, wx), wy));
    }
    for (; i < n; ++i, fx += dx, fy += dy) {
        int x0, x1, y0, y1;
        uint32_t wx, wy;
        locate(fx, fy, x0, x1, y0, y1, wx, wy);
        out[i] = lerpPixel(lerpPixel(tex.at(x0, y0), tex.at(x1, y0), wx),
                           lerpPixel(tex.at(x0, y1), tex.at(x1, y1), wx), wy);
    }
}

/// The vertical pass of separable sampling (see RowKernels::mixRows).
template <int Step, class Fetch>
TRELLIS_INLINE void mixRowsBody(const Fetch& tex, const TexelBounds& tb, int ya, int yb,
                                uint32_t wy, int first, int last, uint32_t* out) {
    constexpr int P = Step / 2;
    typedef typename Lanes<P>::Pixels Pixels;
    int x = first;
    for (; x <= last && x < tb.x0; ++x) {
        out[x - first] = lerpPixel(tex.at(tb.x0, ya), tex.at(tb.x0, yb), wy);
    }
    const int end = std::min(last, tb.x1 - 1);
    if (wy == 0) {
        for (; x <= end; ++x) out[x - first] = tex.at(x, ya);
    } else {
        const Pixels w = Pixels{} + wy;
        for (; x + P <= end + 1; x += P) {
            Pixels a{}, b{};
            for (int k = 0; k < P; ++k) a[k] = tex.at(x + k, ya), b[k] = tex.at(x + k, yb);
            storePixels<P>(out + (x - first), mix<P>(a, b, w));
        }
        for (; x <= end; ++x) out[x - first] = lerpPixel(tex.at(x, ya), tex.at(x, yb), wy);
    }
    for (; x <= last; ++x) {
        out[x - first] = lerpPixel(tex.at(tb.x1 - 1, ya), tex.at(tb.x1 - 1, yb), wy);
    }
}

/// The horizontal pass of separable sampling (see RowKernels::mixColumns).
template <int Step>
TRELLIS_INLINE void mixColumnsBody(const uint32_t* mixed, const int32_t* index,
                                   const uint32_t* weight, int n, uint32_t* out) {
    constexpr int P = Step / 2;
    typedef typename Lanes<P>::Pixels Pixels;
    int i = 0;
    for (; i + P <= n; i += P) {
        Pixels p{}, q{};
        for (int k = 0; k < P; ++k) p[k] = mixed[index[i + k]], q[k] = mixed[index[i + k] + 1];
        storePixels<P>(out + i, mix<P>(p, q, loadPixels<P>(weight + i)));
    }
    for (; i < n; ++i) out[i] = lerpPixel(mixed[index[i]], mixed[index[i] + 1], weight[i]);
}

/// RGBA4444 pixels widened to premultiplied RGBA8888 (see RowKernels::expand4444Row): each
/// channel times 17, then times alpha / 255 rounded. Every product fits 16 bits, so the channels
/// are worked out in 16-bit lanes, one a pixel, and only the result is widened to 32 bits.
template <int Step>
TRELLIS_INLINE void expand4444RowBody(const uint16_t* src, int n, uint32_t* out) {
    typedef uint16_t Halves __attribute__((vector_size(2 * Step)));
    typedef typename Lanes<Step>::Pixels Pixels;
    auto premultiply = [](Halves c, Halves a) {
        const Halves t = c * 17 * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    int i = 0;
    for (; i + Step <= n; i += Step) {
        Halves v;
        std::memcpy(&v, src + i, sizeof v);
        const Halves a = (v & 15) * 17;
        const Halves rg = premultiply(v >> 12, a) | premultiply((v >> 8) & 15, a) << 8;
        const Halves ba = premultiply((v >> 4) & 15, a) | a << 8;
        storePixels<Step>(out + i, __builtin_convertvector(rg, Pixels) |
                                       __builtin_convertvector(ba, Pixels) << 16);
    }
    for (; i < n; ++i) out[i] = expand4444(src[i]);
}

}  // namespace trellis::raster

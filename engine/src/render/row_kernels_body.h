// The row loops written once over GCC vector types of a chosen width: a step of Step pixels
// fills one vector register (4 for 16-byte SSE2 vectors, 8 for 32-byte AVX2 ones); where
// pixels are widened to 16-bit channels, a register's worth is widened a half at a time (and
// the widening of 4444 texels takes 2 Step pixels, a register of 16-bit lanes). Included only
// by the per-instruction-set files, which wrap each body in a function built for their target.
// Helpers that take or return vectors are always inlined, so no vector crosses a call between
// code built for two targets (which is what GCC's -Wpsabi note about 32-byte vectors warns of).
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "row_kernels.h"

#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The including file names its instruction set: TRELLIS_KERNEL_SET, the namespace its
// instantiations live in (so that the two builds of a helper never meet at link time), and
// TRELLIS_KERNEL_TARGET, the target attribute every helper is built for (empty for the
// compiler's default), which lets the helpers use that set's intrinsics.
#ifndef TRELLIS_KERNEL_TARGET
#define TRELLIS_KERNEL_TARGET
#endif
#define TRELLIS_INLINE inline __attribute__((always_inline)) TRELLIS_KERNEL_TARGET

namespace trellis::raster::TRELLIS_KERNEL_SET {

// Pixels are handled as 32-bit words with red in the low byte, which is the R, G, B, A byte
// order in memory only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "the rasterizer assumes little-endian");

// Vector types for P pixels.
template <int P>
struct Lanes {
    typedef uint32_t Pixels __attribute__((vector_size(4 * P)));  // packed pixels
    typedef uint16_t Pairs __attribute__((vector_size(4 * P)));   // byte pairs of packed pixels
    typedef uint8_t Bytes __attribute__((vector_size(4 * P)));
    typedef uint16_t Wide __attribute__((vector_size(8 * P)));        // one 16-bit lane a channel
    typedef uint16_t Halves __attribute__((vector_size(2 * P)));      // one 16-bit lane a pixel
    typedef uint64_t Neighbours __attribute__((vector_size(8 * P)));  // two pixels a lane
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

// Packed pixels (or bytes) widened to one 16-bit lane a channel, and back; narrow() keeps the
// low byte of each lane, and every caller's lanes hold at most 255, so the saturating pack
// instructions do it in one step.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Wide widen(typename Lanes<P>::Pixels v) {
    return __builtin_convertvector((typename Lanes<P>::Bytes)v, typename Lanes<P>::Wide);
}

template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels narrow(typename Lanes<P>::Wide v) {
    typedef typename Lanes<P>::Pixels Pixels;
#if defined(__SSE2__)
    if constexpr (sizeof(v) == 16) {
        const __m128i packed = _mm_packus_epi16((__m128i)v, (__m128i)v);
        Pixels out;
        std::memcpy(&out, &packed, sizeof out);
        return out;
    }
#endif
#if defined(TRELLIS_KERNEL_AVX2)
    if constexpr (sizeof(v) == 32) {
        const __m256i w = (__m256i)v;
        return (Pixels)_mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    }
#endif
    return (Pixels) __builtin_convertvector(v, typename Lanes<P>::Bytes);
}

// The widest vector the loop set works in, in bytes.
#if defined(TRELLIS_KERNEL_AVX2)
constexpr size_t kVectorBytes = 32;
#else
constexpr size_t kVectorBytes = 16;
#endif

// The two halves of a vector of 2 H lanes, and two vectors of H lanes joined.
template <int H, class V, size_t... I>
TRELLIS_INLINE auto lowHalf(V v, std::index_sequence<I...>) {
    return __builtin_shufflevector(v, v, I...);
}
template <int H, class V, size_t... I>
TRELLIS_INLINE auto highHalf(V v, std::index_sequence<I...>) {
    return __builtin_shufflevector(v, v, (I + H)...);
}
template <class V, size_t... I>
TRELLIS_INLINE auto joined(V lo, V hi, std::index_sequence<I...>) {
    return __builtin_shufflevector(lo, hi, I...);
}

// Mixes a and b lane by lane, each byte of w4 (0..255, the same four times a pixel) being b's
// weight out of 256; rounded. a (256 - w) + b w is worked out as (a << 8) + (b - a) w: the
// 16-bit lanes wrap, but the true result fits them, so it comes out exact with one multiply.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels mixSpread(typename Lanes<P>::Pixels a,
                                                   typename Lanes<P>::Pixels b,
                                                   typename Lanes<P>::Pixels w4) {
    typedef typename Lanes<P>::Wide Wide;
#if defined(__SSE2__)
    // A whole register of pixels: its low and high halves widened with the unpack
    // instructions, which the pack at the end undoes lane for lane.
    if constexpr (sizeof(a) == 16) {
        const __m128i z = _mm_setzero_si128(), va = (__m128i)a, vb = (__m128i)b, vw = (__m128i)w4;
        auto half = [](__m128i x, __m128i y, __m128i w) TRELLIS_KERNEL_TARGET {
            const __m128i t =
                _mm_add_epi16(_mm_slli_epi16(x, 8), _mm_mullo_epi16(_mm_sub_epi16(y, x), w));
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(128)), 8);
        };
        return (typename Lanes<P>::Pixels)_mm_packus_epi16(
            half(_mm_unpacklo_epi8(va, z), _mm_unpacklo_epi8(vb, z), _mm_unpacklo_epi8(vw, z)),
            half(_mm_unpackhi_epi8(va, z), _mm_unpackhi_epi8(vb, z), _mm_unpackhi_epi8(vw, z)));
    }
#endif
#if defined(TRELLIS_KERNEL_AVX2)
    if constexpr (sizeof(a) == 32) {
        const __m256i z = _mm256_setzero_si256(), va = (__m256i)a, vb = (__m256i)b,
                      vw = (__m256i)w4;
        auto half = [](__m256i x, __m256i y, __m256i w) TRELLIS_KERNEL_TARGET {
            const __m256i t = _mm256_add_epi16(_mm256_slli_epi16(x, 8),
                                               _mm256_mullo_epi16(_mm256_sub_epi16(y, x), w));
            return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(128)), 8);
        };
        return (typename Lanes<P>::Pixels)_mm256_packus_epi16(
            half(_mm256_unpacklo_epi8(va, z), _mm256_unpacklo_epi8(vb, z),
                 _mm256_unpacklo_epi8(vw, z)),
            half(_mm256_unpackhi_epi8(va, z), _mm256_unpackhi_epi8(vb, z),
                 _mm256_unpackhi_epi8(vw, z)));
    }
#endif
    if constexpr (sizeof(Wide) > kVectorBytes) {
        // Wider than a register: each half on its own, so that no lane crosses registers.
        constexpr int H = P / 2;
        const auto half = std::make_index_sequence<H>();
        const typename Lanes<H>::Pixels lo =
            mixSpread<H>(lowHalf<H>(a, half), lowHalf<H>(b, half), lowHalf<H>(w4, half));
        const typename Lanes<H>::Pixels hi =
            mixSpread<H>(highHalf<H>(a, half), highHalf<H>(b, half), highHalf<H>(w4, half));
        return joined(lo, hi, std::make_index_sequence<P>());
    } else {
        const Wide wa = widen<P>(a);
        return narrow<P>(((wa << 8) + (widen<P>(b) - wa) * widen<P>(w4) + 128) >> 8);
    }
}

// The same with w holding each pixel's weight once (0..255).
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels mix(typename Lanes<P>::Pixels a,
                                             typename Lanes<P>::Pixels b,
                                             typename Lanes<P>::Pixels w) {
    return mixSpread<P>(a, b, w * 0x01010101u);
}

// Per 16-bit lane, the high half of t * k: one multiply-high instruction for full vectors.
template <class V>
TRELLIS_INLINE V mulHigh(V t, uint16_t k) {
#if defined(__SSE2__)
    if constexpr (sizeof(V) == 16) {
        return (V)_mm_mulhi_epu16((__m128i)t, _mm_set1_epi16(static_cast<short>(k)));
    }
#endif
#if defined(__AVX2__) || defined(TRELLIS_KERNEL_AVX2)
    if constexpr (sizeof(V) == 32) {
        return (V)_mm256_mulhi_epu16((__m256i)t, _mm256_set1_epi16(static_cast<short>(k)));
    }
#endif
    typedef uint32_t Words __attribute__((vector_size(2 * sizeof(V))));
    return __builtin_convertvector((__builtin_convertvector(t, Words) * k) >> 16, V);
}

// Per 16-bit lane, (t + (t >> 8)) >> 8, which is (t * 257) >> 16 for every 16-bit t (the two
// floors differ by less than one step): with t = x + 128 it is x / 255 rounded, for x up to
// 255 * 255.
template <class V>
TRELLIS_INLINE V div255(V t) {
    return mulHigh<V>(t, 257);
}

// Per 16-bit lane: x * f / 255 rounded, for byte pairs x and factors f of at most 255.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels mulPairs(typename Lanes<P>::Pixels x,
                                                  typename Lanes<P>::Pairs f) {
    typedef typename Lanes<P>::Pairs Pairs;
    return (typename Lanes<P>::Pixels)div255<Pairs>((Pairs)x * f + 128);
}

// The green and alpha bytes of packed pixels as 16-bit lanes (the same as (v >> 8) & 0x00ff00ff,
// in one shift of 16-bit lanes).
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels highBytes(typename Lanes<P>::Pixels v) {
    return (typename Lanes<P>::Pixels)((typename Lanes<P>::Pairs)v >> 8);
}

// Every channel times the matching factor / 255: rb holds the factors of red and blue, ga of
// green and alpha, as 16-bit lanes over the pixels' byte pairs.
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels mulChannels(typename Lanes<P>::Pixels v,
                                                     typename Lanes<P>::Pairs rb,
                                                     typename Lanes<P>::Pairs ga) {
    return mulPairs<P>(v & 0x00ff00ffu, rb) | mulPairs<P>(highBytes<P>(v), ga) << 8;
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

// Source-over of s tinted by the factors rb and ga (see mulChannels) onto d, without packing
// the tinted source in between: the same result as over(mulChannels(s, rb, ga), d), since
// for premultiplied pixels no channel's sum passes 255 (a tinted channel is at most the
// tinted alpha a, and what shows through at most 255 - a).
template <int P>
TRELLIS_INLINE typename Lanes<P>::Pixels overTinted(typename Lanes<P>::Pixels s,
                                                    typename Lanes<P>::Pixels d,
                                                    typename Lanes<P>::Pairs rb,
                                                    typename Lanes<P>::Pairs ga) {
    typedef typename Lanes<P>::Pixels Pixels;
    typedef typename Lanes<P>::Pairs Pairs;
    const Pairs srb = div255<Pairs>((Pairs)(s & 0x00ff00ffu) * rb + 128);
    const Pairs sga = div255<Pairs>((Pairs)highBytes<P>(s) * ga + 128);
    const Pixels inv = 255 - ((Pixels)sga >> 16);
    const Pairs f = (Pairs)(inv | inv << 16);
    const Pairs orb = srb + div255<Pairs>((Pairs)(d & 0x00ff00ffu) * f + 128);
    const Pairs oga = sga + div255<Pairs>((Pairs)highBytes<P>(d) * f + 128);
    return (Pixels)orb | (Pixels)oga << 8;
}

// What the alpha bytes of P pixels hold: kNone when every one is 0, kOpaque when every one is
// 255, kSome otherwise. Full vectors are tested with a byte mask, tails word by word.
enum AlphaKind { kNone, kSome, kOpaque };

template <int P>
TRELLIS_INLINE AlphaKind alphaKind(typename Lanes<P>::Pixels s) {
    typedef typename Lanes<P>::Pixels Pixels;
    const Pixels a = s & 0xff000000u;
#if defined(__SSE2__)
    if constexpr (sizeof(Pixels) == 16) {
        const __m128i v = (__m128i)a, top = _mm_set1_epi32(static_cast<int>(0xff000000u));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xffff) return kNone;
        return _mm_movemask_epi8(_mm_cmpeq_epi32(v, top)) == 0xffff ? kOpaque : kSome;
    }
#endif
#if defined(__AVX2__) || defined(TRELLIS_KERNEL_AVX2)
    if constexpr (sizeof(Pixels) == 32) {
        const __m256i v = (__m256i)s, top = _mm256_set1_epi32(static_cast<int>(0xff000000u));
        if (_mm256_testz_si256(v, top)) return kNone;
        return _mm256_testc_si256(v, top) ? kOpaque : kSome;
    }
#endif
    uint32_t any = 0, all = 0xff000000u;
    for (int k = 0; k < P; ++k) any |= a[k], all &= a[k];
    return any == 0 ? kNone : all == 0xff000000u ? kOpaque : kSome;
}

// Composites P premultiplied source pixels s onto dst. Mod: multiply each source channel by
// its factor / 255 first (tint and opacity); Add: additive blending instead of source-over.
template <int P, bool Mod, bool Add>
TRELLIS_INLINE void compositeVector(uint32_t* dst, typename Lanes<P>::Pixels s,
                                    const Modulation& m) {
    typedef typename Lanes<P>::Pixels Pixels;
    typedef typename Lanes<P>::Pairs Pairs;
    typedef typename Lanes<P>::Bytes Bytes;
    const AlphaKind kind = alphaKind<P>(s);
    if (kind == kNone) return;  // premultiplied: alpha 0 means nothing to add
    if (!Mod && !Add && kind == kOpaque) {
        storePixels<P>(dst, s);
        return;
    }
    const Pixels d = loadPixels<P>(dst);
    if (Mod) {
        Pairs rb, ga;
        std::memcpy(&rb, m.rb, sizeof rb);
        std::memcpy(&ga, m.ga, sizeof ga);
        if (!Add) {
            storePixels<P>(dst, overTinted<P>(s, d, rb, ga));
            return;
        }
        s = mulChannels<P>(s, rb, ga);
    }
    if (Add) {
        const Bytes a = (Bytes)d, b = (Bytes)s;
        const Bytes sum = a + b;
        storePixels<P>(dst, (Pixels)(sum < a ? Bytes{} + 255 : sum));
    } else {
        storePixels<P>(dst, over<P>(s, d));
    }
}

template <int P, bool Mod, bool Add>
TRELLIS_INLINE void compositeN(uint32_t* dst, const uint32_t* src, const Modulation& m) {
    compositeVector<P, Mod, Add>(dst, loadPixels<P>(src), m);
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
    constexpr int P = Step;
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
template <int Step>
TRELLIS_INLINE void mixRowsBody(const Fetch8888& tex, const TexelBounds& tb, int ya, int yb,
                                uint32_t wy, int first, int last, uint32_t* out) {
    constexpr int P = Step;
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
        const uint32_t* rowA = &tex.pixels[static_cast<size_t>(ya) * tex.stride];
        const uint32_t* rowB = &tex.pixels[static_cast<size_t>(yb) * tex.stride];
        for (; x + P <= end + 1; x += P) {
            storePixels<P>(out + (x - first),
                           mix<P>(loadPixels<P>(rowA + x), loadPixels<P>(rowB + x), w));
        }
        for (; x <= end; ++x) out[x - first] = lerpPixel(tex.at(x, ya), tex.at(x, yb), wy);
    }
    for (; x <= last; ++x) {
        out[x - first] = lerpPixel(tex.at(tb.x1 - 1, ya), tex.at(tb.x1 - 1, yb), wy);
    }
}

#if defined(__SSE2__)
// The two neighbouring columns an output mixes, fetched with one 64-bit load and widened to
// one 16-bit lane a channel, each times its weight: the first pixel's products in the low
// half, the second's in the high half.
TRELLIS_INLINE __m128i weightedNeighbours(const uint32_t* mixed, int32_t index,
                                          const ColumnWeights& w) {
    const __m128i pq = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + index));
    return _mm_mullo_epi16(_mm_unpacklo_epi8(pq, _mm_setzero_si128()),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.lanes)));
}

// Two outputs from their weighted neighbours: the halves summed, rounded and shifted down.
TRELLIS_INLINE __m128i sumNeighbours(__m128i a, __m128i b) {
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}
#endif

/// The horizontal pass of separable sampling (see RowKernels::mixColumns): four outputs a step
/// in 16-bit lanes, the same with either loop set (the work is in the loads, not the lanes).
TRELLIS_INLINE void mixColumnsBody(const uint32_t* mixed, const int32_t* index,
                                   const ColumnWeights* weights, int n, uint32_t* out) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128i lo = sumNeighbours(weightedNeighbours(mixed, index[i], weights[i]),
                                         weightedNeighbours(mixed, index[i + 1], weights[i + 1]));
        const __m128i hi = sumNeighbours(weightedNeighbours(mixed, index[i + 2], weights[i + 2]),
                                         weightedNeighbours(mixed, index[i + 3], weights[i + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        out[i] = lerpPixel(mixed[index[i]], mixed[index[i] + 1], weights[i].lanes[4]);
    }
}

// W RGBA4444 pixels (one 16-bit lane each) widened to premultiplied RGBA8888, exactly as
// expand4444 does: each channel c and the alpha a, both 0..15, become c * 17 * (a * 17) / 255
// rounded and a * 17. That product depends only on c * a (at most 225), and for each such
// product the rounded quotient is ((c * a * 16 + 7) * 4642) >> 16, so a channel costs one
// multiply and one multiply-high in 16-bit lanes.
template <class Halves>
TRELLIS_INLINE Halves premultiply4444(Halves c, Halves a16) {
    return mulHigh<Halves>(c * a16 + 7, 4642);
}

template <int W>
TRELLIS_INLINE typename Lanes<W>::Pixels expand4444Vector(const uint16_t* src) {
    typedef typename Lanes<W>::Halves Halves;
    typedef typename Lanes<W>::Pixels Pixels;
    Halves v;
    std::memcpy(&v, src, sizeof v);
    const Halves a = v & 15, a16 = a << 4;
    const Halves rg =
        premultiply4444<Halves>(v >> 12, a16) | premultiply4444<Halves>((v >> 8) & 15, a16) << 8;
    const Halves ba = premultiply4444<Halves>((v >> 4) & 15, a16) | (a * 17) << 8;
    return __builtin_convertvector(rg, Pixels) | __builtin_convertvector(ba, Pixels) << 16;
}

/// RGBA4444 pixels widened to premultiplied RGBA8888 (see RowKernels::expand4444Row), a full
/// vector of 16-bit lanes (2 Step pixels) at a time.
template <int Step>
TRELLIS_INLINE void expand4444RowBody(const uint16_t* src, int n, uint32_t* out) {
    constexpr int W = 2 * Step;
    int i = 0;
    for (; i + W <= n; i += W) {
        const typename Lanes<W>::Pixels p = expand4444Vector<W>(src + i);
        std::memcpy(out + i, &p, sizeof p);
    }
    if (i + Step <= n) storePixels<Step>(out + i, expand4444Vector<Step>(src + i)), i += Step;
    for (; i < n; ++i) out[i] = expand4444(src[i]);
}

// The same from RGBA4444 pixels: widened a full vector of 16-bit lanes (2 Step pixels) at a
// time, composited Step at a time.
template <int Step, bool Mod, bool Add>
TRELLIS_INLINE void compositeRowBody(uint32_t* dst, const uint16_t* src, int n,
                                     const Modulation& m) {
    typedef typename Lanes<Step>::Pixels Pixels;
    int i = 0;
    for (; i + 2 * Step <= n; i += 2 * Step) {
        const typename Lanes<2 * Step>::Pixels both = expand4444Vector<2 * Step>(src + i);
        Pixels lo, hi;
        std::memcpy(&lo, &both, sizeof lo);
        std::memcpy(&hi, reinterpret_cast<const char*>(&both) + sizeof lo, sizeof hi);
        compositeVector<Step, Mod, Add>(dst + i, lo, m);
        compositeVector<Step, Mod, Add>(dst + i + Step, hi, m);
    }
    if (i + Step <= n) {
        compositeVector<Step, Mod, Add>(dst + i, expand4444Vector<Step>(src + i), m), i += Step;
    }
    if (Step > 4 && i + 4 <= n) {
        compositeVector<4, Mod, Add>(dst + i, expand4444Vector<4>(src + i), m), i += 4;
    }
    for (; i < n; ++i) {
        const typename Lanes<1>::Pixels one = {expand4444(src[i])};
        compositeVector<1, Mod, Add>(dst + i, one, m);
    }
}

/// Composites a row of 8888 (uint32_t) or 4444 (uint16_t) pixels with the blend picked at run
/// time (see RowKernels::compositeRow and compositeRow4444).
template <int Step, class Texel>
TRELLIS_INLINE void compositeRowAny(uint32_t* dst, const Texel* src, int n, bool mod, bool add,
                                    const Modulation& m) {
    if (add) {
        mod ? compositeRowBody<Step, true, true>(dst, src, n, m)
            : compositeRowBody<Step, false, true>(dst, src, n, m);
    } else {
        mod ? compositeRowBody<Step, true, false>(dst, src, n, m)
            : compositeRowBody<Step, false, false>(dst, src, n, m);
    }
}

}  // namespace trellis::raster::TRELLIS_KERNEL_SET

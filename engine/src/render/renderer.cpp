// The software rasterizer. Every draw is reduced to per-row spans of destination pixels whose
// centres lie inside the drawn shape; a span is first turned into a row of premultiplied source
// pixels (copied straight from the texture when the picture lands unscaled on whole pixels,
// bilinearly sampled otherwise: separably when it is only scaled) and then composited with
// exact 8-bit integer math (x * a / 255 rounded), several pixels at a time in vector lanes.
// Pixels are premultiplied by alpha throughout; frame rows run top to bottom.
#include "trellis/render/renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "pixel_math.h"
#include "trellis/base/log.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/texture.h"

namespace trellis {

namespace {

constexpr const char* kTag = "renderer";

// Pixels are handled as 32-bit words with red in the low byte, which is the R, G, B, A byte
// order in memory only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "the rasterizer assumes little-endian");

// ---- affine transforms in double precision (x' = a x + c y + tx, y' = b x + d y + ty) ----

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine from(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
    // This transform followed by `then`.
    Affine concat(const Affine& then) const {
        return {a * then.a + b * then.c,
                a * then.b + b * then.d,
                c * then.a + d * then.c,
                c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx,
                tx * then.b + ty * then.d + then.ty};
    }
    double det() const { return a * d - b * c; }
    Affine inverse() const {
        double id = 1.0 / det();
        return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
    }
    double x(double px, double py) const { return a * px + c * py + tx; }
    double y(double px, double py) const { return b * px + d * py + ty; }
};

// Coefficients within rounding noise of a whole number (cos 90° in float, for one) are made
// whole, so that turned and mirrored pictures sample exactly on texel centres.
double snap(double v) {
    double r = std::round(v);
    return std::fabs(v - r) < 1e-6 ? r : v;
}

// Rounding helpers inlined into the row loops (the library calls are not, on baseline x86-64);
// callers keep the values well inside the integer range.
inline int ceilToInt(double v) {
    int i = static_cast<int>(v);
    return i + (i < v);
}

inline int64_t roundToFixed(double v) {
    return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5);
}

bool finite(const Affine& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

bool finite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// ---- 8-bit pixel math ----

// The row loops are written once over GCC vector types of a chosen width and built twice on
// x86-64: four pixels a step for the baseline (SSE2, 16-byte vectors) and eight for AVX2
// (32-byte vectors), picked at run time from what the machine supports. Helpers that take or
// return vectors are always inlined, so no vector crosses a call between code built for the two
// targets (which is what GCC's -Wpsabi note about 32-byte vectors warns of).
#pragma GCC diagnostic ignored "-Wpsabi"
#define TRELLIS_INLINE inline __attribute__((always_inline))
#if defined(__x86_64__) && defined(__GNUC__)
#define TRELLIS_AVX2_PATH 1
#define TRELLIS_AVX2 __attribute__((target("avx2")))
bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#else
#define TRELLIS_AVX2_PATH 0
#endif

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

// Tint and opacity as factors of 0..255 for the red/blue and green/alpha byte pairs of up to
// eight pixels (the pattern repeats, so fewer pixels use a prefix).
struct Modulation {
    uint16_t rb[16], ga[16];
};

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

// The pixels a step of the vector loops: 8 with AVX2, 4 otherwise, so that packed pixels fill
// one vector register; loops that widen pixels to 16-bit channels take half as many.
template <bool Avx2>
constexpr int kStep = Avx2 ? 8 : 4;
template <bool Avx2>
constexpr int kWideStep = kStep<Avx2> / 2;

template <bool Avx2, bool Mod, bool Add>
TRELLIS_INLINE void compositeRowBody(uint32_t* dst, const uint32_t* src, int n,
                                     const Modulation& m) {
    constexpr int W = kStep<Avx2>;
    int i = 0;
    for (; i + W <= n; i += W) compositeN<W, Mod, Add>(dst + i, src + i, m);
    if (W > 4 && i + 4 <= n) compositeN<4, Mod, Add>(dst + i, src + i, m), i += 4;
    if (i + 2 <= n) compositeN<2, Mod, Add>(dst + i, src + i, m), i += 2;
    if (i < n) compositeN<1, Mod, Add>(dst + i, src + i, m);
}

// Source-over of one constant premultiplied colour onto n pixels.
template <bool Avx2>
TRELLIS_INLINE void fillRowBody(uint32_t* dst, int n, uint32_t color) {
    if ((color >> 24) == 255) {
        std::fill(dst, dst + n, color);
        return;
    }
    constexpr int W = kStep<Avx2>;
    typedef typename Lanes<W>::Pixels Pixels;
    const Pixels c = Pixels{} + color;
    int i = 0;
    for (; i + W <= n; i += W) storePixels<W>(dst + i, over<W>(c, loadPixels<W>(dst + i)));
    for (; i < n; ++i) {
        typename Lanes<1>::Pixels one = {color};
        dst[i] = over<1>(one, loadPixels<1>(dst + i))[0];
    }
}

// Linear mix of two premultiplied pixels, w in 0..255 (weight of q out of 256), rounded.
inline uint32_t lerpPixel(uint32_t p, uint32_t q, uint32_t w) {
    uint32_t iw = 256 - w;
    uint32_t rb = ((p & 0xff00ff) * iw + (q & 0xff00ff) * w + 0x800080) >> 8;
    uint32_t ag = ((p >> 8) & 0xff00ff) * iw + ((q >> 8) & 0xff00ff) * w + 0x800080;
    return (rb & 0xff00ff) | (ag & 0xff00ff00);
}

// Reads premultiplied texels of an RGBA8888 texture.
struct Fetch8888 {
    const uint32_t* pixels;
    int stride;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
};

// Reads texels of an RGBA4444 texture, premultiplied on the way.
struct Fetch4444 {
    const uint16_t* pixels;
    int stride;
    uint32_t at(int x, int y) const {
        return expand4444(pixels[static_cast<size_t>(y) * stride + x]);
    }
};

// Texel bounds a draw may read: columns [x0, x1), rows [y0, y1).
struct TexelBounds {
    int x0, y0, x1, y1;
};

// Fills out[0..n) with bilinear samples starting at 16.16 texel coordinates (fx, fy) and
// stepping (dx, dy) a pixel; texel centres sit at half-integers, reads clamp to the bounds.
template <bool Avx2, class Fetch>
TRELLIS_INLINE void sampleRowBody(const Fetch& tex, const TexelBounds& tb, int64_t fx, int64_t fy,
                                  int64_t dx, int64_t dy, int n, uint32_t* out) {
    constexpr int P = kWideStep<Avx2>;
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

// Vertical pass of separable bilinear sampling: out[k] for texel columns x = first + k mixes
// rows ya and yb with weight wy (0..255) of yb; columns outside the bounds repeat the edge.
template <bool Avx2, class Fetch>
TRELLIS_INLINE void mixRowsBody(const Fetch& tex, const TexelBounds& tb, int ya, int yb,
                                uint32_t wy, int first, int last, uint32_t* out) {
    constexpr int P = kWideStep<Avx2>;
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

// Horizontal pass: out[i] mixes mixed[index[i]] and mixed[index[i] + 1] with weight[i]
// (0..255) of the second.
template <bool Avx2>
TRELLIS_INLINE void mixColumnsBody(const uint32_t* mixed, const int32_t* index,
                                   const uint32_t* weight, int n, uint32_t* out) {
    constexpr int P = kWideStep<Avx2>;
    typedef typename Lanes<P>::Pixels Pixels;
    int i = 0;
    for (; i + P <= n; i += P) {
        Pixels p{}, q{};
        for (int k = 0; k < P; ++k) p[k] = mixed[index[i + k]], q[k] = mixed[index[i + k] + 1];
        storePixels<P>(out + i, mix<P>(p, q, loadPixels<P>(weight + i)));
    }
    for (; i < n; ++i) out[i] = lerpPixel(mixed[index[i]], mixed[index[i] + 1], weight[i]);
}

// Each row loop as two functions, one built for AVX2, and a dispatcher.
#if TRELLIS_AVX2_PATH
#define TRELLIS_ROW_LOOP(name, body, params, args) \
    TRELLIS_AVX2 void name##Avx2 params {          \
        body<true> args;                           \
    }                                              \
    void name##Base params {                       \
        body<false> args;                          \
    }                                              \
    void name params {                             \
        if (hasAvx2()) {                           \
            name##Avx2 args;                       \
        } else {                                   \
            name##Base args;                       \
        }                                          \
    }
#else
#define TRELLIS_ROW_LOOP(name, body, params, args) \
    void name params {                             \
        body<false> args;                          \
    }
#endif

template <bool Avx2>
TRELLIS_INLINE void compositeRowAny(uint32_t* dst, const uint32_t* src, int n, bool mod, bool add,
                                    const Modulation& m) {
    if (add) {
        mod ? compositeRowBody<Avx2, true, true>(dst, src, n, m)
            : compositeRowBody<Avx2, false, true>(dst, src, n, m);
    } else {
        mod ? compositeRowBody<Avx2, true, false>(dst, src, n, m)
            : compositeRowBody<Avx2, false, false>(dst, src, n, m);
    }
}

template <bool Avx2>
TRELLIS_INLINE void sampleRow8888(const Fetch8888& tex, const TexelBounds& tb, int64_t fx,
                                  int64_t fy, int64_t dx, int64_t dy, int n, uint32_t* out) {
    sampleRowBody<Avx2>(tex, tb, fx, fy, dx, dy, n, out);
}

template <bool Avx2>
TRELLIS_INLINE void sampleRow4444(const Fetch4444& tex, const TexelBounds& tb, int64_t fx,
                                  int64_t fy, int64_t dx, int64_t dy, int n, uint32_t* out) {
    sampleRowBody<Avx2>(tex, tb, fx, fy, dx, dy, n, out);
}

template <bool Avx2>
TRELLIS_INLINE void mixRows8888(const Fetch8888& tex, const TexelBounds& tb, int ya, int yb,
                                uint32_t wy, int first, int last, uint32_t* out) {
    mixRowsBody<Avx2>(tex, tb, ya, yb, wy, first, last, out);
}

template <bool Avx2>
TRELLIS_INLINE void mixRows4444(const Fetch4444& tex, const TexelBounds& tb, int ya, int yb,
                                uint32_t wy, int first, int last, uint32_t* out) {
    mixRowsBody<Avx2>(tex, tb, ya, yb, wy, first, last, out);
}

TRELLIS_ROW_LOOP(compositeRow, compositeRowAny,
                 (uint32_t * dst, const uint32_t* src, int n, bool mod, bool add,
                  const Modulation& m),
                 (dst, src, n, mod, add, m))
TRELLIS_ROW_LOOP(fillRow, fillRowBody, (uint32_t * dst, int n, uint32_t color), (dst, n, color))
TRELLIS_ROW_LOOP(sampleRow, sampleRow8888,
                 (const Fetch8888& tex, const TexelBounds& tb, int64_t fx, int64_t fy, int64_t dx,
                  int64_t dy, int n, uint32_t* out),
                 (tex, tb, fx, fy, dx, dy, n, out))
TRELLIS_ROW_LOOP(sampleRow, sampleRow4444,
                 (const Fetch4444& tex, const TexelBounds& tb, int64_t fx, int64_t fy, int64_t dx,
                  int64_t dy, int n, uint32_t* out),
                 (tex, tb, fx, fy, dx, dy, n, out))
TRELLIS_ROW_LOOP(mixRows, mixRows8888,
                 (const Fetch8888& tex, const TexelBounds& tb, int ya, int yb, uint32_t wy,
                  int first, int last, uint32_t* out),
                 (tex, tb, ya, yb, wy, first, last, out))
TRELLIS_ROW_LOOP(mixRows, mixRows4444,
                 (const Fetch4444& tex, const TexelBounds& tb, int ya, int yb, uint32_t wy,
                  int first, int last, uint32_t* out),
                 (tex, tb, ya, yb, wy, first, last, out))
TRELLIS_ROW_LOOP(mixColumns, mixColumnsBody,
                 (const uint32_t* mixed, const int32_t* index, const uint32_t* weight, int n,
                  uint32_t* out),
                 (mixed, index, weight, n, out))

// ---- spans ----

// Where along a frame row a local coordinate k x + (c y + t) lies in [0, len): for k != 0 the
// range of x between two lines in y, precomputed so that rows need no division.
struct EdgePair {
    bool flat = false;                     // k == 0: the coordinate does not change along a row
    double c = 0, t = 0;                   // flat: the coordinate is c y + t
    double slope = 0, at0 = 0, width = 0;  // else: x from slope y + at0, over width (signed)
    double len = 0;

    EdgePair(double k, double c_, double t_, double len_) : c(c_), t(t_), len(len_) {
        if (std::fabs(k) < 1e-12) {
            flat = true;
            return;
        }
        slope = -c_ / k;
        at0 = -t_ / k;
        width = len_ / k;
    }
    // Narrows [lo, hi) to the part of row centre cy that lies inside.
    void limit(double cy, double& lo, double& hi) const {
        if (flat) {
            double m = c * cy + t;
            if (m < 0 || m >= len) hi = lo;
            return;
        }
        double e0 = slope * cy + at0, e1 = e0 + width;
        if (e0 > e1) std::swap(e0, e1);
        lo = std::max(lo, e0);
        hi = std::min(hi, e1);
    }
};

// Calls row(y, x0, x1) for every pixel row whose pixels [x0, x1) have centres inside the
// rectangle [0, w) x [0, h) of the space that pixelToLocal maps frame pixels into. Nothing is
// drawn when the mapping or the shape's extent is undefined.
template <class RowFn>
void forEachSpan(const Affine& pixelToLocal, double w, double h, const Renderer::PixelClip& clip,
                 RowFn&& row) {
    if (!finite(pixelToLocal)) return;
    Affine localToPixel = pixelToLocal.inverse();
    double ys[4] = {localToPixel.y(0, 0), localToPixel.y(w, 0), localToPixel.y(0, h),
                    localToPixel.y(w, h)};
    double top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
    if (!std::isfinite(top) || !std::isfinite(bottom)) return;
    // Rows a billion pixels away are as good as infinitely far; the bounds keep the casts exact.
    int y0 = std::max(clip.y0, static_cast<int>(std::clamp(std::floor(top), -1e9, 1e9)));
    int y1 = std::min(clip.y1, static_cast<int>(std::clamp(std::ceil(bottom), -1e9, 1e9)));
    const EdgePair across(pixelToLocal.a, pixelToLocal.c, pixelToLocal.tx, w);
    const EdgePair down(pixelToLocal.b, pixelToLocal.d, pixelToLocal.ty, h);
    for (int y = y0; y < y1; ++y) {
        double cy = y + 0.5;
        double lo = clip.x0 + 0.5, hi = clip.x1 - 0.5 + 1e-9;
        across.limit(cy, lo, hi);
        down.limit(cy, lo, hi);
        if (hi <= lo) continue;
        // Pixel i belongs when its centre i + 0.5 lies in [lo, hi).
        int x0 = std::max(clip.x0, ceilToInt(lo - 0.5));
        int x1 = std::min(clip.x1, ceilToInt(hi - 0.5));
        if (x1 > x0) row(y, x0, x1);
    }
}

uint32_t packColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

}  // namespace

Renderer::Renderer(FrameBuffer& target, Rect designViewport)
    : target_(target), viewport_(designViewport) {
    updateClip();
}

Renderer::~Renderer() = default;

void Renderer::setDesignViewport(Rect designViewport) {
    viewport_ = designViewport;
    updateClip();
}

AffineTransform Renderer::designToPixels() const {
    if (viewport_.size.width <= 0 || viewport_.size.height <= 0) return AffineTransform::identity();
    float sx = static_cast<float>(target_.width()) / viewport_.size.width;
    float sy = static_cast<float>(target_.height()) / viewport_.size.height;
    return {sx, 0, 0, -sy, -viewport_.origin.x * sx, viewport_.maxY() * sy};
}

void Renderer::updateClip() {
    clip_ = {0, 0, target_.width(), target_.height()};
    if (!scissorOn_) return;
    AffineTransform m = designToPixels();
    // A pixel is inside when its centre is; rounding the edges gives exactly that.
    // Edges in double: origin plus size can pass the float range.
    const double minX = scissor_.origin.x, maxX = minX + double(scissor_.size.width);
    const double minY = scissor_.origin.y, maxY = minY + double(scissor_.size.height);
    double left = m.a * minX + m.tx, right = m.a * maxX + m.tx;
    double top = m.d * maxY + m.ty, bottom = m.d * minY + m.ty;
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) ||
        !std::isfinite(bottom)) {
        clip_.x1 = clip_.x0, clip_.y1 = clip_.y0;  // an undefined scissor lets nothing through
        return;
    }
    auto edge = [](double v) {
        return static_cast<int>(std::clamp(std::ceil(v - 0.5), -1e9, 1e9));
    };
    clip_.x0 = std::max(clip_.x0, edge(left));
    clip_.x1 = std::min(clip_.x1, edge(right));
    clip_.y0 = std::max(clip_.y0, edge(top));
    clip_.y1 = std::min(clip_.y1, edge(bottom));
    clip_.x1 = std::max(clip_.x1, clip_.x0);
    clip_.y1 = std::max(clip_.y1, clip_.y0);
}

void Renderer::enableScissor(const Rect& designRect) {
    scissor_ = designRect;
    scissorOn_ = true;
    updateClip();
}

void Renderer::disableScissor() {
    scissorOn_ = false;
    updateClip();
}

void Renderer::clear(Color4B color) {
    target_.fill(color);
}

void Renderer::fillRect(const AffineTransform& nodeToDesign, const Rect& rect, Color4B color) {
    if (!finite(rect) || rect.size.width <= 0 || rect.size.height <= 0 || color.a == 0) return;
    updateClip();
    Affine nodeToPixel = Affine::from(nodeToDesign).concat(Affine::from(designToPixels()));
    if (!finite(nodeToPixel) || std::fabs(nodeToPixel.det()) < 1e-12) return;
    // Local space: x from the left edge, y down from the top edge, in node units.
    // The top edge in double: origin plus size can pass the float range.
    Affine nodeToLocal{
        1, 0, 0, -1, -double(rect.minX()), double(rect.origin.y) + double(rect.size.height)};
    Affine pixelToLocal = nodeToPixel.inverse().concat(nodeToLocal);
    uint32_t c = packColor(mul255(color.r, color.a), mul255(color.g, color.a),
                           mul255(color.b, color.a), color.a);
    forEachSpan(pixelToLocal, rect.size.width, rect.size.height, clip_,
                [&](int y, int x0, int x1) { fillRow(target_.row(y) + x0, x1 - x0, c); });
}

void Renderer::drawQuad(const AffineTransform& nodeToDesign, const TexturedQuad& quad) {
    const Texture* tex = quad.texture;
    if (!tex || tex->width() <= 0 || tex->height() <= 0) {
        logError(kTag, "drawQuad: no texture");
        return;
    }
    const double w = quad.textureRect.size.width, h = quad.textureRect.size.height;
    if (!finite(quad.textureRect) || !finite(quad.quad) || w <= 0 || h <= 0 ||
        quad.quad.size.width <= 0 || quad.quad.size.height <= 0) {
        return;  // an empty (or undefined) picture or quad draws nothing
    }
    if (quad.opacity == 0) return;  // adds nothing under every blend function
    updateClip();

    // The stored area of the picture, clamped to the texture.
    const double rx = quad.textureRect.origin.x, ry = quad.textureRect.origin.y;
    const double sw = quad.textureRotated ? h : w, sh = quad.textureRotated ? w : h;
    // Clamped in double before the casts: a sheet may give rectangles up to the float range.
    const double texW = tex->width(), texH = tex->height();
    TexelBounds tb{static_cast<int>(std::clamp(std::floor(rx + 1e-6), 0.0, texW)),
                   static_cast<int>(std::clamp(std::floor(ry + 1e-6), 0.0, texH)),
                   static_cast<int>(std::clamp(std::ceil(rx + sw - 1e-6), 0.0, texW)),
                   static_cast<int>(std::clamp(std::ceil(ry + sh - 1e-6), 0.0, texH))};
    if (tb.x1 <= tb.x0 || tb.y1 <= tb.y0) {
        logErrorf(kTag, "drawQuad: texture rectangle outside the %d x %d texture", tex->width(),
                  tex->height());
        return;
    }

    Affine nodeToPixel = Affine::from(nodeToDesign).concat(Affine::from(designToPixels()));
    if (!finite(nodeToPixel) || std::fabs(nodeToPixel.det()) < 1e-12) return;

    // Node space -> upright picture space (u right, v down, in texels, [0, w) x [0, h)).
    const Rect& q = quad.quad;
    const double kx = w / q.size.width, ky = h / q.size.height;
    Affine nodeToUv;
    nodeToUv.a = quad.flipX ? -kx : kx;
    nodeToUv.tx = quad.flipX ? w + q.minX() * kx : -q.minX() * kx;
    nodeToUv.d = quad.flipY ? ky : -ky;
    nodeToUv.ty = quad.flipY ? -q.minY() * ky : (double(q.origin.y) + double(q.size.height)) * ky;
    // Upright picture space -> stored texel coordinates (a turned picture is stored 90° clockwise).
    Affine uvToTexel =
        quad.textureRotated ? Affine{0, 1, -1, 0, rx + h, ry} : Affine{1, 0, 0, 1, rx, ry};
    // Only the part of the picture that lies inside the texture is drawn: the domain of the
    // spans is that part of [0, w) x [0, h), in upright picture space.
    double u0, u1, v0, v1;
    if (quad.textureRotated) {
        u0 = tb.y0 - ry, u1 = tb.y1 - ry, v0 = rx + h - tb.x1, v1 = rx + h - tb.x0;
    } else {
        u0 = tb.x0 - rx, u1 = tb.x1 - rx, v0 = tb.y0 - ry, v1 = tb.y1 - ry;
    }
    u0 = std::max(u0, 0.0), v0 = std::max(v0, 0.0), u1 = std::min(u1, w), v1 = std::min(v1, h);
    if (u1 <= u0 || v1 <= v0) return;
    Affine pixelToUv = nodeToPixel.inverse().concat(nodeToUv);
    const Affine pixelToDomain = pixelToUv.concat(Affine{1, 0, 0, 1, -u0, -v0});
    const double domainW = u1 - u0, domainH = v1 - v0;
    Affine t = pixelToUv.concat(uvToTexel);
    t.a = snap(t.a), t.b = snap(t.b), t.c = snap(t.c), t.d = snap(t.d);

    const bool add = quad.blend == BlendFunc::Additive;
    const bool mod =
        quad.opacity != 255 || quad.tint.r != 255 || quad.tint.g != 255 || quad.tint.b != 255;
    const uint16_t o = quad.opacity;
    const uint16_t mr = static_cast<uint16_t>(mul255(quad.tint.r, o));
    const uint16_t mg = static_cast<uint16_t>(mul255(quad.tint.g, o));
    const uint16_t mb = static_cast<uint16_t>(mul255(quad.tint.b, o));
    Modulation factors;
    for (int k = 0; k < 16; k += 2) {
        factors.rb[k] = mr, factors.rb[k + 1] = mb;
        factors.ga[k] = mg, factors.ga[k + 1] = o;
    }

    const bool is8888 = tex->pixelFormat() == PixelFormat::RGBA8888;
    if (static_cast<int>(rowScratch_.size()) < target_.width()) rowScratch_.resize(target_.width());
    uint32_t* scratch = rowScratch_.data();

    // Exact path: one texel per pixel, the texel centre on the pixel centre.
    const double ox = std::round(t.tx), oy = std::round(t.ty);
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && std::fabs(t.tx - ox) < 1e-3 &&
        std::fabs(t.ty - oy) < 1e-3) {
        // Texel x lands on pixel x - dx: beyond these offsets no texel meets the frame, and
        // within them the casts are exact.
        if (std::fabs(ox) > double(target_.width()) + texW ||
            std::fabs(oy) > double(target_.height()) + texH) {
            return;
        }
        const int dx = static_cast<int>(ox), dy = static_cast<int>(oy);
        Renderer::PixelClip clip = clip_;
        clip.x0 = std::max(clip.x0, tb.x0 - dx);
        clip.x1 = std::min(clip.x1, tb.x1 - dx);
        clip.y0 = std::max(clip.y0, tb.y0 - dy);
        clip.y1 = std::min(clip.y1, tb.y1 - dy);
        if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) return;
        const bool copy = tex->isOpaque() && !mod && !add;
        forEachSpan(pixelToDomain, domainW, domainH, clip, [&](int y, int x0, int x1) {
            uint32_t* dst = target_.row(y) + x0;
            const size_t texRow = static_cast<size_t>(y + dy) * tex->width();
            const uint32_t* src;
            if (is8888) {
                src = tex->pixels8888().data() + texRow + (x0 + dx);
            } else {
                const uint16_t* p = tex->pixels4444().data() + texRow + (x0 + dx);
                for (int i = 0; i < x1 - x0; ++i) scratch[i] = expand4444(p[i]);
                src = scratch;
            }
            if (copy) {
                std::memcpy(dst, src, static_cast<size_t>(x1 - x0) * 4);
            } else {
                compositeRow(dst, src, x1 - x0, mod, add, factors);
            }
        });
        return;
    }

    const double kFix = 65536.0;
    const int64_t stepX = std::llround(t.a * kFix), stepY = std::llround(t.b * kFix);
    Fetch8888 f8{tex->pixels8888().data(), tex->width()};
    Fetch4444 f4{tex->pixels4444().data(), tex->width()};

    // Scaled but not turned: separable bilinear sampling. Columns and their weights are the
    // same on every row, so they are worked out once.
    if (t.b == 0 && t.c == 0) {
        if (static_cast<int>(mixScratch_.size()) < tb.x1 - tb.x0 + 2) {
            mixScratch_.resize(tb.x1 - tb.x0 + 2);
        }
        uint32_t* mixed = mixScratch_.data();
        int spanX0 = 0, spanX1 = -1, first = 0, last = 0;
        forEachSpan(pixelToDomain, domainW, domainH, clip_, [&](int y, int x0, int x1) {
            const int n = x1 - x0;
            if (x0 != spanX0 || x1 != spanX1) {
                spanX0 = x0, spanX1 = x1;
                const int64_t s0 = roundToFixed(t.x(x0 + 0.5, 0) * kFix) - (1 << 15);
                const int64_t s1 = s0 + stepX * (n - 1);
                // Columns the row reads, one beyond the bounds on each side at most.
                first = std::clamp(static_cast<int>(std::min(s0, s1) >> 16), tb.x0 - 1, tb.x1 - 1);
                last = std::clamp(static_cast<int>(std::max(s0, s1) >> 16) + 1, first + 1, tb.x1);
                if (static_cast<int>(columnIndex_.size()) < n) {
                    columnIndex_.resize(n);
                    columnWeight_.resize(n);
                }
                int64_t sx = s0;
                for (int i = 0; i < n; ++i, sx += stepX) {
                    columnIndex_[i] =
                        std::clamp(static_cast<int>(sx >> 16), first, last - 1) - first;
                    columnWeight_[i] = static_cast<uint32_t>((sx >> 8) & 255);
                }
            }
            const int64_t sy = roundToFixed(t.y(0, y + 0.5) * kFix) - (1 << 15);
            const int ya = std::clamp(static_cast<int>(sy >> 16), tb.y0, tb.y1 - 1);
            const int yb = std::clamp(static_cast<int>(sy >> 16) + 1, tb.y0, tb.y1 - 1);
            const uint32_t wy = static_cast<uint32_t>((sy >> 8) & 255);
            if (is8888) {
                mixRows(f8, tb, ya, yb, wy, first, last, mixed);
            } else {
                mixRows(f4, tb, ya, yb, wy, first, last, mixed);
            }
            mixColumns(mixed, columnIndex_.data(), columnWeight_.data(), n, scratch);
            compositeRow(target_.row(y) + x0, scratch, n, mod, add, factors);
        });
        return;
    }

    // General path: bilinear samples along each row from the inverse transform, 16.16 fixed.
    forEachSpan(pixelToDomain, domainW, domainH, clip_, [&](int y, int x0, int x1) {
        const double cx = x0 + 0.5, cy = y + 0.5;
        const int64_t fx = roundToFixed(t.x(cx, cy) * kFix), fy = roundToFixed(t.y(cx, cy) * kFix);
        const int n = x1 - x0;
        if (is8888) {
            sampleRow(f8, tb, fx, fy, stepX, stepY, n, scratch);
        } else {
            sampleRow(f4, tb, fx, fy, stepX, stepY, n, scratch);
        }
        compositeRow(target_.row(y) + x0, scratch, n, mod, add, factors);
    });
}

}  // namespace trellis

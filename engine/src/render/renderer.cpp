// The software rasterizer. Every draw is reduced to per-row spans of destination pixels whose
// centres lie inside the drawn shape; a span is first turned into a row of premultiplied source
// pixels (copied straight from the texture when the picture lands unscaled on whole pixels,
// bilinearly sampled otherwise) and then composited with 8-bit integer math, two pixels at a
// time in 16-bit lanes so that the compiler can use the machine's vector unit.
#include "trellis/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "trellis/base/log.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/texture.h"

namespace trellis {

namespace {

constexpr const char* kTag = "renderer";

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

// The row loops are built twice on x86-64, for the baseline and for AVX2, and the loader picks
// the one the running machine supports; the source stays plain generic vector code.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__)
#define TRELLIS_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define TRELLIS_ROW_LOOP
#endif

// Four pixels in 16-bit lanes (R, G, B, A of pixel 0, then pixel 1, ...). Plain GCC vector
// types: the compiler maps them onto whatever vector unit the target has.
// Helpers taking or returning vectors are always inlined, so no vector ever crosses a call
// between code built for different targets (the row loops' AVX2 clones and the rest), and
// GCC's note that passing 32-byte vectors differs between AVX and non-AVX code does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#define TRELLIS_INLINE inline __attribute__((always_inline))
typedef uint16_t U16x16 __attribute__((vector_size(32)));
typedef uint8_t U8x16 __attribute__((vector_size(16)));

TRELLIS_INLINE U16x16 load4(const uint32_t* p) {
    U8x16 bytes;
    std::memcpy(&bytes, p, 16);
    return __builtin_convertvector(bytes, U16x16);
}

TRELLIS_INLINE void store4(uint32_t* p, U16x16 v) {
    U8x16 bytes = __builtin_convertvector(v, U8x16);
    std::memcpy(p, &bytes, 16);
}

// x / 255 rounded to nearest, exact for x = c * a with 8-bit c and a.
TRELLIS_INLINE U16x16 div255(U16x16 x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

TRELLIS_INLINE U16x16 alphaOf(U16x16 v) {
    return __builtin_shuffle(v, U16x16{3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15});
}

typedef uint32_t U32x4 __attribute__((vector_size(16)));

// Four packed pixels (or bytes) widened to 16-bit lanes, without a trip through memory.
TRELLIS_INLINE U16x16 widen(U32x4 pixels) {
    return __builtin_convertvector((U8x16)pixels, U16x16);
}

// Four weights of 0..255 (one a pixel), each repeated over its pixel's four lanes.
TRELLIS_INLINE U16x16 spreadWeights(U32x4 weights) {
    return widen(weights * 0x01010101u);
}

// Mixes a and b lane by lane, w (0..255) being b's weight out of 256; rounded.
TRELLIS_INLINE U16x16 mix(U16x16 a, U16x16 b, U16x16 w) {
    return (a * (256 - w) + b * w + 128) >> 8;
}

TRELLIS_INLINE U16x16 splat4(uint32_t pixel) {
    const uint32_t four[4] = {pixel, pixel, pixel, pixel};
    return load4(four);
}

// N packed pixels. The blend kernels keep pixels packed and split each into its red/blue and
// green/alpha byte pairs (0x00BB00RR and 0x00AA00GG), so one 16-bit multiply serves two
// channels and no unpacking to wider lanes is needed.
template <int N>
struct Lanes {
    typedef uint32_t Pixels __attribute__((vector_size(4 * N)));
    typedef uint16_t Pairs __attribute__((vector_size(4 * N)));
    typedef uint8_t Bytes __attribute__((vector_size(4 * N)));
};

// Tint and opacity as factors of 0..255 for the red/blue and green/alpha byte pairs of eight
// pixels (the pattern repeats, so fewer pixels use a prefix).
struct Modulation {
    U16x16 rb, ga;
};

// Per 16-bit lane: x * f / 255 rounded, for byte pairs x and factors f of at most 255.
template <int N>
TRELLIS_INLINE typename Lanes<N>::Pixels mulPairs(typename Lanes<N>::Pixels x,
                                                  typename Lanes<N>::Pairs f) {
    typedef typename Lanes<N>::Pairs Pairs;
    Pairs t = (Pairs)x * f + 128;
    return (typename Lanes<N>::Pixels)((t + (t >> 8)) >> 8);
}

// Composites N premultiplied source pixels onto dst. Mod: multiply each source channel by its
// factor / 255 first (tint and opacity); Add: additive blending instead of source-over.
template <int N, bool Mod, bool Add>
TRELLIS_INLINE void compositeN(uint32_t* dst, const uint32_t* src, const Modulation& m) {
    typedef typename Lanes<N>::Pixels Pixels;
    typedef typename Lanes<N>::Pairs Pairs;
    typedef typename Lanes<N>::Bytes Bytes;
    Pixels s;
    std::memcpy(&s, src, sizeof s);
    // The alpha bytes, tested with plain 32-bit words (cheaper than lane extraction).
    uint32_t any = 0, all = 0xff000000u;
    for (int k = 0; k < N; ++k) any |= src[k], all &= src[k];
    if ((any & 0xff000000u) == 0) return;  // premultiplied: alpha 0 means nothing to add
    if (!Mod && !Add && (all & 0xff000000u) == 0xff000000u) {
        std::memcpy(dst, src, sizeof s);
        return;
    }
    if (Mod) {
        Pairs rb, ga;
        std::memcpy(&rb, &m.rb, sizeof rb);
        std::memcpy(&ga, &m.ga, sizeof ga);
        s = mulPairs<N>(s & 0x00ff00ffu, rb) | mulPairs<N>((s >> 8) & 0x00ff00ffu, ga) << 8;
    }
    Pixels d;
    std::memcpy(&d, dst, sizeof d);
    if (Add) {
        const Bytes a = (Bytes)d, b = (Bytes)s;
        const Bytes sum = a + b;
        d = (Pixels)(sum < a ? Bytes{} + 255 : sum);
    } else {
        // Per channel: s + d * (255 - source alpha) / 255, never above 255 for premultiplied s.
        Pixels inv = 255 - (s >> 24);
        const Pairs f = (Pairs)(inv | inv << 16);
        d = s + (mulPairs<N>(d & 0x00ff00ffu, f) | mulPairs<N>((d >> 8) & 0x00ff00ffu, f) << 8);
    }
    std::memcpy(dst, &d, sizeof d);
}

template <bool Mod, bool Add>
TRELLIS_ROW_LOOP void compositeRow(uint32_t* dst, const uint32_t* src, int n, const Modulation& m) {
    int i = 0;
    for (; i + 8 <= n; i += 8) compositeN<8, Mod, Add>(dst + i, src + i, m);
    if (i + 4 <= n) compositeN<4, Mod, Add>(dst + i, src + i, m), i += 4;
    if (i + 2 <= n) compositeN<2, Mod, Add>(dst + i, src + i, m), i += 2;
    if (i < n) compositeN<1, Mod, Add>(dst + i, src + i, m);
}

void compositeRow(uint32_t* dst, const uint32_t* src, int n, bool mod, bool add,
                  const Modulation& m) {
    if (add) {
        mod ? compositeRow<true, true>(dst, src, n, m) : compositeRow<false, true>(dst, src, n, m);
    } else {
        mod ? compositeRow<true, false>(dst, src, n, m)
            : compositeRow<false, false>(dst, src, n, m);
    }
}

// Source-over of one constant premultiplied colour onto n pixels.
TRELLIS_ROW_LOOP void fillRow(uint32_t* dst, int n, uint32_t color) {
    if ((color >> 24) == 255) {
        std::fill(dst, dst + n, color);
        return;
    }
    const U16x16 s = splat4(color);
    const U16x16 inv = 255 - alphaOf(s);
    int i = 0;
    for (; i + 4 <= n; i += 4) store4(dst + i, s + div255(load4(dst + i) * inv));
    if (i < n) {
        uint32_t d4[4] = {};
        std::memcpy(d4, dst + i, (n - i) * 4);
        store4(d4, s + div255(load4(d4) * inv));
        std::memcpy(dst + i, d4, (n - i) * 4);
    }
}

// Linear mix of two premultiplied pixels, w in 0..256 (weight of q), rounded.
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
template <class Fetch>
TRELLIS_ROW_LOOP void sampleRow(const Fetch& tex, const TexelBounds& tb, int64_t fx, int64_t fy,
                                int64_t dx, int64_t dy, int n, uint32_t* out) {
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
    for (; i + 4 <= n; i += 4) {
        U32x4 p00{}, p01{}, p10{}, p11{}, wx{}, wy{};
        for (int k = 0; k < 4; ++k, fx += dx, fy += dy) {
            int x0, x1, y0, y1;
            uint32_t wxk, wyk;
            locate(fx, fy, x0, x1, y0, y1, wxk, wyk);
            p00[k] = tex.at(x0, y0), p01[k] = tex.at(x1, y0);
            p10[k] = tex.at(x0, y1), p11[k] = tex.at(x1, y1);
            wx[k] = wxk, wy[k] = wyk;
        }
        const U16x16 wxs = spreadWeights(wx);
        store4(out + i, mix(mix(widen(p00), widen(p01), wxs), mix(widen(p10), widen(p11), wxs),
                            spreadWeights(wy)));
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
template <class Fetch>
TRELLIS_ROW_LOOP void mixRows(const Fetch& tex, const TexelBounds& tb, int ya, int yb, uint32_t wy,
                              int first, int last, uint32_t* out) {
    int x = first;
    for (; x <= last && x < tb.x0; ++x)
        out[x - first] = lerpPixel(tex.at(tb.x0, ya), tex.at(tb.x0, yb), wy);
    const int end = std::min(last, tb.x1 - 1);
    if (wy == 0) {
        for (; x <= end; ++x) out[x - first] = tex.at(x, ya);
    } else {
        const U16x16 w = U16x16{} + static_cast<uint16_t>(wy);
        for (; x + 4 <= end + 1; x += 4) {
            U32x4 a{}, b{};
            for (int k = 0; k < 4; ++k) a[k] = tex.at(x + k, ya), b[k] = tex.at(x + k, yb);
            store4(out + (x - first), mix(widen(a), widen(b), w));
        }
        for (; x <= end; ++x) out[x - first] = lerpPixel(tex.at(x, ya), tex.at(x, yb), wy);
    }
    for (; x <= last; ++x) {
        out[x - first] = lerpPixel(tex.at(tb.x1 - 1, ya), tex.at(tb.x1 - 1, yb), wy);
    }
}

// Horizontal pass: out[i] mixes mixed[index[i]] and mixed[index[i] + 1] with weight[i]
// (0..255) of the second.
TRELLIS_ROW_LOOP void mixColumns(const uint32_t* mixed, const int32_t* index,
                                 const uint32_t* weight, int n, uint32_t* out) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        U32x4 p{}, q{}, w;
        for (int k = 0; k < 4; ++k) p[k] = mixed[index[i + k]], q[k] = mixed[index[i + k] + 1];
        std::memcpy(&w, weight + i, sizeof w);
        store4(out + i, mix(widen(p), widen(q), spreadWeights(w)));
    }
    for (; i < n; ++i) out[i] = lerpPixel(mixed[index[i]], mixed[index[i] + 1], weight[i]);
}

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
// rectangle [0, w) x [0, h) of the space that pixelToLocal maps frame pixels into.
template <class RowFn>
void forEachSpan(const Affine& pixelToLocal, double w, double h, const Renderer::PixelClip& clip,
                 RowFn&& row) {
    Affine localToPixel = pixelToLocal.inverse();
    double ys[4] = {localToPixel.y(0, 0), localToPixel.y(w, 0), localToPixel.y(0, h),
                    localToPixel.y(w, h)};
    double top = *std::min_element(ys, ys + 4), bottom = *std::max_element(ys, ys + 4);
    int y0 = std::max(clip.y0, static_cast<int>(std::max(-1e9, std::floor(top))));
    int y1 = std::min(clip.y1, static_cast<int>(std::min(1e9, std::ceil(bottom))));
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

uint32_t mul255(uint32_t c, uint32_t a) {
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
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
    double left = m.a * double(scissor_.minX()) + m.tx,
           right = m.a * double(scissor_.maxX()) + m.tx;
    double top = m.d * double(scissor_.maxY()) + m.ty,
           bottom = m.d * double(scissor_.minY()) + m.ty;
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
    Affine nodeToLocal{1, 0, 0, -1, -double(rect.minX()), double(rect.maxY())};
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
    if (quad.opacity == 0 && quad.blend != BlendFunc::Additive) return;
    updateClip();

    // The stored area of the picture, clamped to the texture.
    const double rx = quad.textureRect.origin.x, ry = quad.textureRect.origin.y;
    const double sw = quad.textureRotated ? h : w, sh = quad.textureRotated ? w : h;
    TexelBounds tb{std::max(0, static_cast<int>(std::floor(rx + 1e-6))),
                   std::max(0, static_cast<int>(std::floor(ry + 1e-6))),
                   std::min(tex->width(), static_cast<int>(std::ceil(rx + sw - 1e-6))),
                   std::min(tex->height(), static_cast<int>(std::ceil(ry + sh - 1e-6)))};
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
    nodeToUv.ty = quad.flipY ? -q.minY() * ky : q.maxY() * ky;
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

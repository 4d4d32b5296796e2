// The software rasterizer. Every draw is reduced to per-row spans of destination pixels whose
// centres lie inside the drawn shape (spans.h); a span is first turned into a row of
// premultiplied source pixels (copied straight from the texture when the picture lands unscaled
// on whole pixels, bilinearly sampled otherwise: separably when it is only scaled) and then
// composited with exact 8-bit integer math (x * a / 255 rounded) by the row loops of
// row_kernels.h. Pixels are premultiplied by alpha throughout; frame rows run top to bottom.
#include "trellis/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "affine.h"
#include "pixel_math.h"
#include "row_kernels.h"
#include "scaled_pictures.h"
#include "spans.h"
#include "trellis/base/log.h"
#include "trellis/base/memory.h"
#include "trellis/render/draw_list.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/texture.h"

namespace trellis {

using namespace raster;

namespace {

constexpr const char* kTag = "renderer";

uint32_t packColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

// How many rows ahead a draw asks for the frame pixels it will blend onto. A span is a few
// cache lines of a row that the frame's stride puts far from the last one, which the
// hardware does not fetch ahead on its own; two rows ahead is enough to hide the wait.
constexpr int kPrefetchRows = 2;

// The row loops asked for, first read from the environment.
RowLoops& requestedLoops() {
    static RowLoops loops = [] {
        const char* v = std::getenv("TRELLIS_ROW_LOOPS");
        if (!v || !*v || std::strcmp(v, "best") == 0) return RowLoops::Best;
        if (std::strcmp(v, "baseline") == 0) return RowLoops::Baseline;
        logErrorf(kTag, "TRELLIS_ROW_LOOPS=\"%s\" is neither \"baseline\" nor \"best\": using best",
                  v);
        return RowLoops::Best;
    }();
    return loops;
}

// The loops the draws run: the AVX2 set when asked for the best and the machine has it.
const RowKernels*& activeKernels() {
    static const RowKernels* kernels = nullptr;
    return kernels;
}

const RowKernels& kernels() {
    const RowKernels*& k = activeKernels();
    if (!k) {
        const RowKernels* avx2 = requestedLoops() == RowLoops::Best ? avx2RowKernels() : nullptr;
        k = avx2 ? avx2 : &baselineRowKernels();
    }
    return *k;
}

}  // namespace

// Everything about one quad that its path needs, worked out once by setUpQuad.
struct Renderer::QuadSetup {
    const Texture* tex = nullptr;
    TexelBounds tb{};      // texels the draw may read
    Affine t;              // frame pixel centre -> stored texel coordinates
    Affine pixelToDomain;  // frame pixel -> the drawn part of the picture, [0, w) x [0, h)
    double domainW = 0, domainH = 0;
    bool mod = false;      // tint or opacity applies
    bool add = false;      // additive blending
    Modulation factors{};  // tint and opacity factors for the row loops
};

// Asks for the cache lines of frame row y, columns [x0, x1), when the row is inside clip and
// the span is not a whole row.
void Renderer::prefetchRow(int y, int x0, int x1, const PixelClip& clip) {
    // Whole rows follow each other in memory, which the hardware does fetch ahead.
    if (y >= clip.y1 || x1 - x0 >= target_.width()) return;
    constexpr uintptr_t kLine = 64;
    uintptr_t p = reinterpret_cast<uintptr_t>(target_.row(y) + x0) & ~(kLine - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(target_.row(y) + x1);
    for (; p < end; p += kLine) __builtin_prefetch(reinterpret_cast<const void*>(p), 1);
}

void Renderer::setRowLoops(RowLoops loops) {
    requestedLoops() = loops;
    activeKernels() = nullptr;
}

RowLoops Renderer::rowLoops() {
    return requestedLoops();
}

const char* Renderer::rowLoopsName() {
    return kernels().name;
}

Renderer::Renderer(FrameBuffer& target, Rect designViewport)
    : target_(target), viewport_(designViewport), scaled_(std::make_unique<ScaledPictureCache>()) {
    const size_t frameBytes = static_cast<size_t>(target_.width()) * target_.height() * 4;
    scaled_->setBudget(std::max<size_t>(size_t{8} << 20, frameBytes * 4));
    updateClip();
}

Renderer::~Renderer() = default;

void Renderer::setScaledPictureBudget(size_t bytes) {
    scaled_->setBudget(bytes);
}

size_t Renderer::scaledPictureBytes() const {
    return scaled_->bytes();
}

size_t Renderer::scaledPicturePeakBytes() const {
    return scaled_->peakBytes();
}

void Renderer::dropScaledPictures() {
    const bool held = scaled_->bytes() > 0;
    scaled_->clear();
    if (held) releaseFreeMemory();
}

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

void Renderer::setRecorder(DrawList* list) {
    recorder_ = list;
    if (!list) return;
    list->reset(target_.width(), target_.height(), viewport_);
    if (scissorOn_) list->addEnableScissor(scissor_);
}

void Renderer::enableScissor(const Rect& designRect) {
    if (recorder_) recorder_->addEnableScissor(designRect);
    scissor_ = designRect;
    scissorOn_ = true;
    updateClip();
}

void Renderer::disableScissor() {
    if (recorder_) recorder_->addDisableScissor();
    scissorOn_ = false;
    updateClip();
}

void Renderer::clear(Color4B color) {
    if (recorder_) recorder_->addClear(color);
    scaled_->nextFrame();  // a clear begins a frame
    target_.fill(color);
}

void Renderer::fillRect(const AffineTransform& nodeToDesign, const Rect& rect, Color4B color) {
    if (recorder_) recorder_->addFillRect(nodeToDesign, rect, color);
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
                [&, fill = kernels().fillRow](int y, int x0, int x1) {
                    prefetchRow(y + kPrefetchRows, x0, x1, clip_);
                    fill(target_.row(y) + x0, x1 - x0, c);
                });
}

void Renderer::drawQuad(const AffineTransform& nodeToDesign, const TexturedQuad& quad) {
    if (recorder_) recorder_->addQuad(nodeToDesign, quad);
    QuadSetup s;
    if (!setUpQuad(nodeToDesign, quad, s)) return;
    if (static_cast<int>(rowScratch_.size()) < target_.width()) rowScratch_.resize(target_.width());
    const Affine& t = s.t;
    // One texel per pixel, the texel centre on the pixel centre: copied.
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && std::fabs(t.tx - std::round(t.tx)) < 1e-3 &&
        std::fabs(t.ty - std::round(t.ty)) < 1e-3) {
        drawExact(s);
    } else if (t.b == 0 && t.c == 0) {
        drawSeparable(s);  // scaled (or mirrored) but not turned
    } else {
        drawGeneral(s);
    }
}

bool Renderer::setUpQuad(const AffineTransform& nodeToDesign, const TexturedQuad& quad,
                         QuadSetup& s) {
    const Texture* tex = quad.texture;
    if (!tex || tex->width() <= 0 || tex->height() <= 0) {
        logError(kTag, "drawQuad: no texture");
        return false;
    }
    const double w = quad.textureRect.size.width, h = quad.textureRect.size.height;
    if (!finite(quad.textureRect) || !finite(quad.quad) || w <= 0 || h <= 0 ||
        quad.quad.size.width <= 0 || quad.quad.size.height <= 0) {
        return false;  // an empty (or undefined) picture or quad draws nothing
    }
    if (quad.opacity == 0) return false;  // adds nothing under every blend function
    updateClip();

    // The stored area of the picture, clamped to the texture.
    const double rx = quad.textureRect.origin.x, ry = quad.textureRect.origin.y;
    const double sw = quad.textureRotated ? h : w, sh = quad.textureRotated ? w : h;
    // Clamped in double before the casts: a sheet may give rectangles up to the float range.
    const double texW = tex->width(), texH = tex->height();
    const TexelBounds tb{static_cast<int>(std::clamp(std::floor(rx + 1e-6), 0.0, texW)),
                         static_cast<int>(std::clamp(std::floor(ry + 1e-6), 0.0, texH)),
                         static_cast<int>(std::clamp(std::ceil(rx + sw - 1e-6), 0.0, texW)),
                         static_cast<int>(std::clamp(std::ceil(ry + sh - 1e-6), 0.0, texH))};
    if (tb.x1 <= tb.x0 || tb.y1 <= tb.y0) {
        logErrorf(kTag, "drawQuad: texture rectangle outside the %d x %d texture", tex->width(),
                  tex->height());
        return false;
    }

    Affine nodeToPixel = Affine::from(nodeToDesign).concat(Affine::from(designToPixels()));
    if (!finite(nodeToPixel) || std::fabs(nodeToPixel.det()) < 1e-12) return false;

    // Node space -> upright picture space (u right, v down, in texels, [0, w) x [0, h)).
    const Rect& q = quad.quad;
    const double kx = w / q.size.width, ky = h / q.size.height;
    Affine nodeToUv;
    nodeToUv.a = quad.flipX ? -kx : kx;
    nodeToUv.tx = quad.flipX ? w + q.minX() * kx : -q.minX() * kx;
    nodeToUv.d = quad.flipY ? ky : -ky;
    nodeToUv.ty = quad.flipY ? -q.minY() * ky : (double(q.origin.y) + double(q.size.height)) * ky;
    // Upright picture space -> stored texel coordinates (a turned picture is stored 90° clockwise).
    const Affine uvToTexel =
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
    if (u1 <= u0 || v1 <= v0) return false;
    const Affine pixelToUv = nodeToPixel.inverse().concat(nodeToUv);

    s.tex = tex;
    s.tb = tb;
    s.pixelToDomain = pixelToUv.concat(Affine{1, 0, 0, 1, -u0, -v0});
    s.domainW = u1 - u0, s.domainH = v1 - v0;
    s.t = pixelToUv.concat(uvToTexel);
    s.t.a = snap(s.t.a), s.t.b = snap(s.t.b), s.t.c = snap(s.t.c), s.t.d = snap(s.t.d);

    s.add = quad.blend == BlendFunc::Additive;
    s.mod = quad.opacity != 255 || quad.tint.r != 255 || quad.tint.g != 255 || quad.tint.b != 255;
    const uint16_t o = quad.opacity;
    const uint16_t mr = static_cast<uint16_t>(mul255(quad.tint.r, o));
    const uint16_t mg = static_cast<uint16_t>(mul255(quad.tint.g, o));
    const uint16_t mb = static_cast<uint16_t>(mul255(quad.tint.b, o));
    for (int k = 0; k < 16; k += 2) {
        s.factors.rb[k] = mr, s.factors.rb[k + 1] = mb;
        s.factors.ga[k] = mg, s.factors.ga[k + 1] = o;
    }
    return true;
}

void Renderer::drawExact(const QuadSetup& s) {
    const Texture* tex = s.tex;
    const TexelBounds& tb = s.tb;
    const double ox = std::round(s.t.tx), oy = std::round(s.t.ty);
    // Texel x lands on pixel x - dx: beyond these offsets no texel meets the frame, and
    // within them the casts are exact.
    if (std::fabs(ox) > double(target_.width()) + tex->width() ||
        std::fabs(oy) > double(target_.height()) + tex->height()) {
        return;
    }
    const int dx = static_cast<int>(ox), dy = static_cast<int>(oy);
    PixelClip clip = clip_;
    clip.x0 = std::max(clip.x0, tb.x0 - dx);
    clip.x1 = std::min(clip.x1, tb.x1 - dx);
    clip.y0 = std::max(clip.y0, tb.y0 - dy);
    clip.y1 = std::min(clip.y1, tb.y1 - dy);
    if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) return;
    const bool copy = tex->isOpaque() && !s.mod && !s.add;
    const bool is8888 = tex->pixelFormat() == PixelFormat::RGBA8888;
    const RowKernels& k = kernels();
    forEachSpan(s.pixelToDomain, s.domainW, s.domainH, clip, [&](int y, int x0, int x1) {
        prefetchRow(y + kPrefetchRows, x0, x1, clip);
        uint32_t* dst = target_.row(y) + x0;
        const size_t texRow = static_cast<size_t>(y + dy) * tex->width();
        if (is8888) {
            const uint32_t* src = tex->pixels8888().data() + texRow + (x0 + dx);
            if (copy) {
                std::memcpy(dst, src, static_cast<size_t>(x1 - x0) * 4);
            } else {
                k.compositeRow(dst, src, x1 - x0, s.mod, s.add, s.factors);
            }
            return;
        }
        // RGBA4444 texels are widened in registers on their way into the frame.
        const uint16_t* src = tex->pixels4444().data() + texRow + (x0 + dx);
        if (copy) {
            k.expand4444Row(src, x1 - x0, dst);
        } else {
            k.compositeRow4444(dst, src, x1 - x0, s.mod, s.add, s.factors);
        }
    });
}

namespace {
constexpr double kFix = 65536.0;  // 16.16 fixed point of the sampling loops
}  // namespace

// Works out, for n pixels whose first samples at 16.16 column `start` (less half a texel),
// which pair of texel columns each mixes (columnIndex_, counted from `first`) and with what
// weights (columnWeight_); first and last are the columns the rows must provide, one
// beyond the bounds on each side at most.
void Renderer::prepareColumns(const QuadSetup& s, int64_t start, int n, int& first, int& last) {
    const TexelBounds& tb = s.tb;
    const int64_t stepX = std::llround(s.t.a * kFix);
    const int64_t end = start + stepX * (n - 1);
    first = std::clamp(static_cast<int>(std::min(start, end) >> 16), tb.x0 - 1, tb.x1 - 1);
    last = std::clamp(static_cast<int>(std::max(start, end) >> 16) + 1, first + 1, tb.x1);
    if (static_cast<int>(columnIndex_.size()) < n) {
        columnIndex_.resize(n);
        columnWeight_.resize(n);
    }
    int64_t sx = start;
    for (int i = 0; i < n; ++i, sx += stepX) {
        columnIndex_[i] = std::clamp(static_cast<int>(sx >> 16), first, last - 1) - first;
        const uint16_t w = static_cast<uint16_t>((sx >> 8) & 255);
        ColumnWeights& cw = columnWeight_[i];
        std::fill(cw.lanes, cw.lanes + 4, static_cast<uint16_t>(256 - w));
        std::fill(cw.lanes + 4, cw.lanes + 8, w);
    }
}

// One row of separable samples at 16.16 row `sy` (less half a texel) into out[0..n), over the
// columns prepareColumns worked out.
void Renderer::sampleSeparableRow(const QuadSetup& s, int64_t sy, int first, int last, int n,
                                  uint32_t* out) {
    const Texture* tex = s.tex;
    const TexelBounds& tb = s.tb;
    const RowKernels& k = kernels();
    if (static_cast<int>(mixScratch_.size()) < tb.x1 - tb.x0 + 2) {
        mixScratch_.resize(tb.x1 - tb.x0 + 2);
    }
    uint32_t* mixed = mixScratch_.data();
    const int ya = std::clamp(static_cast<int>(sy >> 16), tb.y0, tb.y1 - 1);
    const int yb = std::clamp(static_cast<int>(sy >> 16) + 1, tb.y0, tb.y1 - 1);
    const uint32_t wy = static_cast<uint32_t>((sy >> 8) & 255);
    if (tex->pixelFormat() == PixelFormat::RGBA8888) {
        k.mixRows({tex->pixels8888().data(), tex->width()}, tb, ya, yb, wy, first, last, mixed);
    } else {
        // The two texel rows widened to premultiplied 8888 over the bounds' columns, then mixed
        // as an 8888 picture of two rows whose column 0 is the bounds' first column.
        const int w = tb.x1 - tb.x0;
        if (static_cast<int>(rowPair_.size()) < 2 * w) rowPair_.resize(2 * w);
        const uint16_t* texels = tex->pixels4444().data();
        k.expand4444Row(texels + static_cast<size_t>(ya) * tex->width() + tb.x0, w,
                        rowPair_.data());
        k.expand4444Row(texels + static_cast<size_t>(yb) * tex->width() + tb.x0, w,
                        rowPair_.data() + w);
        k.mixRows({rowPair_.data(), w}, {0, 0, w, 2}, 0, 1, wy, first - tb.x0, last - tb.x0, mixed);
    }
    k.mixColumns(mixed, columnIndex_.data(), columnWeight_.data(), n, out);
}

// Separable bilinear sampling: columns and their weights are the same on every row, so they are
// worked out once; each row mixes two texel rows, then picks and mixes columns.
void Renderer::drawSeparable(const QuadSetup& s) {
    if (drawScaledPicture(s)) return;
    const Affine& t = s.t;
    const auto composite = kernels().compositeRow;
    uint32_t* scratch = rowScratch_.data();
    int spanX0 = 0, spanX1 = -1, first = 0, last = 0;
    forEachSpan(s.pixelToDomain, s.domainW, s.domainH, clip_, [&](int y, int x0, int x1) {
        const int n = x1 - x0;
        if (x0 != spanX0 || x1 != spanX1) {
            spanX0 = x0, spanX1 = x1;
            prepareColumns(s, roundToFixed(t.x(x0 + 0.5, 0) * kFix) - (1 << 15), n, first, last);
        }
        prefetchRow(y + kPrefetchRows, x0, x1, clip_);
        sampleSeparableRow(s, roundToFixed(t.y(0, y + 0.5) * kFix) - (1 << 15), first, last, n,
                           scratch);
        composite(target_.row(y) + x0, scratch, n, s.mod, s.add, s.factors);
    });
}

// A quad at the frame's own scale: its samples are resampled once into a picture of the part of
// the quad inside the clip, kept in the cache, and composited from there like an unscaled sprite.
// False when the quad is not one (scaled by its node, turned) or too large to keep.
bool Renderer::drawScaledPicture(const QuadSetup& s) {
    if (scaled_->budget() == 0) return false;
    // A node's own scale (an animation, often) changes from frame to frame: resampling those
    // once would only churn the cache.
    const AffineTransform d = designToPixels();
    if (std::fabs(std::fabs(s.t.a * d.a) - 1) > 1e-6 ||
        std::fabs(std::fabs(s.t.d * d.d) - 1) > 1e-6) {
        return false;
    }
    constexpr int kLimit = 1 << 20;  // pixels from the frame's origin
    PixelClip rect;
    if (!spanRectangle(s.pixelToDomain, s.domainW, s.domainH, kLimit, rect)) return false;
    // Only the part inside the clip is kept: a sprite reaching far past the frame (a scrolled
    // map) costs what it shows, not its whole size.
    rect.x0 = std::max(clip_.x0, rect.x0), rect.x1 = std::min(clip_.x1, rect.x1);
    rect.y0 = std::max(clip_.y0, rect.y0), rect.y1 = std::min(clip_.y1, rect.y1);
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return true;  // nothing of it shows
    const int w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    if (static_cast<double>(w) * h * 4 > static_cast<double>(scaled_->budget()) / 2) return false;
    const int x0 = rect.x0, x1 = rect.x1, y0 = rect.y0, y1 = rect.y1;

    ScaledKey key;
    key.texture = s.tex->serial();
    key.x0 = s.tb.x0, key.y0 = s.tb.y0, key.x1 = s.tb.x1, key.y1 = s.tb.y1;
    key.startX = roundToFixed(s.t.x(rect.x0 + 0.5, 0) * kFix) - (1 << 15);
    key.stepX = std::llround(s.t.a * kFix);
    key.startY = roundToFixed(s.t.y(0, rect.y0 + 0.5) * kFix) - (1 << 15);
    key.stepY = std::llround(s.t.d * kFix);
    key.width = w, key.height = h;
    const ScaledPicture* picture = scaled_->find(key);
    if (!picture) {
        if (!scaled_->admit(key)) return false;  // first request: sampled directly
        ScaledPicture& fresh = scaled_->insert(key);
        int first = 0, last = 0;
        prepareColumns(s, key.startX, w, first, last);
        uint32_t all = 0xff000000u;
        for (int j = 0; j < h; ++j) {
            uint32_t* row = fresh.pixels.data() + static_cast<size_t>(j) * w;
            sampleSeparableRow(s, key.startY + key.stepY * j, first, last, w, row);
            for (int i = 0; i < w; ++i) all &= row[i];
        }
        fresh.opaque = all == 0xff000000u;
        picture = &fresh;
    }
    const bool copy = picture->opaque && !s.mod && !s.add;
    const auto composite = kernels().compositeRow;
    for (int y = y0; y < y1; ++y) {
        prefetchRow(y + kPrefetchRows, x0, x1, clip_);
        const uint32_t* src =
            picture->pixels.data() + static_cast<size_t>(y - rect.y0) * w + (x0 - rect.x0);
        uint32_t* dst = target_.row(y) + x0;
        if (copy) {
            std::memcpy(dst, src, static_cast<size_t>(x1 - x0) * 4);
        } else {
            composite(dst, src, x1 - x0, s.mod, s.add, s.factors);
        }
    }
    return true;
}

// Bilinear samples along each row from the inverse transform, in 16.16 fixed point.
void Renderer::drawGeneral(const QuadSetup& s) {
    const Texture* tex = s.tex;
    const Affine& t = s.t;
    const RowKernels& k = kernels();
    const int64_t stepX = std::llround(t.a * kFix), stepY = std::llround(t.b * kFix);
    const Fetch8888 f8{tex->pixels8888().data(), tex->width()};
    const Fetch4444 f4{tex->pixels4444().data(), tex->width()};
    const bool is8888 = tex->pixelFormat() == PixelFormat::RGBA8888;
    uint32_t* scratch = rowScratch_.data();
    forEachSpan(s.pixelToDomain, s.domainW, s.domainH, clip_, [&](int y, int x0, int x1) {
        const double cx = x0 + 0.5, cy = y + 0.5;
        const int64_t fx = roundToFixed(t.x(cx, cy) * kFix), fy = roundToFixed(t.y(cx, cy) * kFix);
        const int n = x1 - x0;
        prefetchRow(y + kPrefetchRows, x0, x1, clip_);
        if (is8888) {
            k.sampleRow8888(f8, s.tb, fx, fy, stepX, stepY, n, scratch);
        } else {
            k.sampleRow4444(f4, s.tb, fx, fy, stepX, stepY, n, scratch);
        }
        k.compositeRow(target_.row(y) + x0, scratch, n, s.mod, s.add, s.factors);
    });
}

}  // namespace trellis

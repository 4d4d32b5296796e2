// The pixman peer of the rasterizer's frame benchmarks: a recorded draw list turned into
// pixman images once (sources over the same premultiplied texels, 4444 textures widened to
// 8888 copies, the scissor as each item's destination box) and composited by pixman.
// Header-only: each benchmark program that compares with pixman includes it.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "trellis/render/draw_list.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace pixman_peer {

using namespace trellis;

/// How the peer gets tint and opacity.
enum class PeerTint {
    AlphaOnly,      ///< a solid mask whose alpha is the opacity: cheaper, but leaves tints out
    ComponentOver,  ///< a component-alpha mask in one OVER: the tint also scales what shows through
    TintThenOver    ///< our blend: the source times the tint into a scratch image (SRC with a
                    ///< component-alpha mask), then that OVER the frame
};

/// How the peer's images name our pixels.
enum class PeerFormat {
    Abgr,  ///< a8b8g8r8 / x8b8g8r8: our byte order as it stands
    Argb   ///< a8r8g8b8 / x8r8g8b8, pixman's fast formats: the same words read with red and blue
           ///< swapped, so colours swap red and blue too and the frame's bytes come out the same
};

/// One composite call.
struct PixmanItem {
    pixman_op_t op = PIXMAN_OP_OVER;
    pixman_image_t* source = nullptr;
    pixman_image_t* mask = nullptr;             // tint and opacity; null when neither applies
    pixman_image_t* tinted = nullptr;           // TintThenOver: the tinted source, box sized
    int x0 = 0, y0 = 0, width = 0, height = 0;  // destination box, inside frame and scissor
    int srcX = 0, srcY = 0;
};

/// The images of a whole list; owns them.
struct PixmanScene {
    std::vector<pixman_image_t*> images;  // every source and mask, unreferenced at the end
    std::vector<PixmanItem> items;
    std::unordered_map<const Texture*, std::vector<uint32_t>> widened;  // 4444 textures as 8888
    PixmanScene() = default;
    PixmanScene(const PixmanScene&) = delete;
    PixmanScene& operator=(const PixmanScene&) = delete;
    ~PixmanScene() {
        for (auto& it : items) {
            if (it.tinted) pixman_image_unref(it.tinted);
        }
        for (auto* image : images) pixman_image_unref(image);
    }
};

namespace detail {

// x' = a x + c y + tx, y' = b x + d y + ty, in double; a.concat(b) applies a, then b.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Affine from(const AffineTransform& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }
    Affine concat(const Affine& t) const {
        return {t.a * a + t.c * b, t.b * a + t.d * b,          t.a * c + t.c * d,
                t.b * c + t.d * d, t.a * tx + t.c * ty + t.tx, t.b * tx + t.d * ty + t.ty};
    }
    Affine inverse() const {
        const double det = a * d - b * c;
        return {
            d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    double x(double u, double v) const { return a * u + c * v + tx; }
    double y(double u, double v) const { return b * u + d * v + ty; }
};

inline pixman_fixed_t fixed(double v) {
    return static_cast<pixman_fixed_t>(std::lround(v * 65536.0));
}

inline uint16_t widen(int channel) {
    return static_cast<uint16_t>(channel * 257);
}

// The destination box of a w x h area mapped by toPixel, inside clip; false when empty.
inline bool boxOf(const Affine& toPixel, double w, double h, const Renderer::PixelClip& clip,
                  PixmanItem& p) {
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (double u : {0.0, w}) {
        for (double v : {0.0, h}) {
            minX = std::min(minX, toPixel.x(u, v)), maxX = std::max(maxX, toPixel.x(u, v));
            minY = std::min(minY, toPixel.y(u, v)), maxY = std::max(maxY, toPixel.y(u, v));
        }
    }
    // Pixels whose centres are inside, as the rasterizer counts them.
    const int x0 = std::max(clip.x0, static_cast<int>(std::ceil(minX - 0.5)));
    const int y0 = std::max(clip.y0, static_cast<int>(std::ceil(minY - 0.5)));
    const int x1 = std::min(clip.x1, static_cast<int>(std::ceil(maxX - 0.5)));
    const int y1 = std::min(clip.y1, static_cast<int>(std::ceil(maxY - 0.5)));
    p.x0 = x0, p.y0 = y0, p.width = x1 - x0, p.height = y1 - y0;
    return p.width > 0 && p.height > 0;
}

inline void addQuad(PixmanScene& scene, const Affine& nodeToPixel, const TexturedQuad& quad,
                    const Renderer::PixelClip& clip, PeerTint tintMode, bool argb) {
    const Texture* t = quad.texture;
    if (!t || quad.opacity == 0) return;
    const double w = quad.textureRect.size.width, h = quad.textureRect.size.height;
    const Rect& q = quad.quad;
    if (w <= 0 || h <= 0 || q.size.width <= 0 || q.size.height <= 0) return;
    // The stored area of the picture, clamped to the texture: the peer's source image, so
    // that bilinear samples past its edges read transparent, not the neighbouring picture.
    const double rx = quad.textureRect.origin.x, ry = quad.textureRect.origin.y;
    const double sw = quad.textureRotated ? h : w, sh = quad.textureRotated ? w : h;
    const int tx0 = std::clamp(static_cast<int>(std::floor(rx + 1e-6)), 0, t->width());
    const int ty0 = std::clamp(static_cast<int>(std::floor(ry + 1e-6)), 0, t->height());
    const int tx1 = std::clamp(static_cast<int>(std::ceil(rx + sw - 1e-6)), 0, t->width());
    const int ty1 = std::clamp(static_cast<int>(std::ceil(ry + sh - 1e-6)), 0, t->height());
    if (tx1 <= tx0 || ty1 <= ty0) return;

    // Node space -> upright picture (v down) -> stored texels -> the source image.
    const double kx = w / q.size.width, ky = h / q.size.height;
    Affine nodeToUv;
    nodeToUv.a = quad.flipX ? -kx : kx;
    nodeToUv.tx = quad.flipX ? w + q.minX() * kx : -q.minX() * kx;
    nodeToUv.d = quad.flipY ? ky : -ky;
    nodeToUv.ty = quad.flipY ? -q.minY() * ky : (double(q.origin.y) + double(q.size.height)) * ky;
    const Affine uvToTexel =
        quad.textureRotated ? Affine{0, 1, -1, 0, rx + h, ry} : Affine{1, 0, 0, 1, rx, ry};
    const Affine texelToImage{1, 0, 0, 1, -double(tx0), -double(ty0)};
    const Affine pixelToImage =
        nodeToPixel.inverse().concat(nodeToUv).concat(uvToTexel).concat(texelToImage);
    const Affine imageToPixel = pixelToImage.inverse();

    PixmanItem p;
    if (!boxOf(imageToPixel, tx1 - tx0, ty1 - ty0, clip, p)) return;

    const uint32_t* texels = t->pixels8888().data();
    if (t->pixelFormat() == PixelFormat::RGBA4444) {
        auto [slot, fresh] = scene.widened.try_emplace(t);
        if (fresh) {
            slot->second.resize(t->pixels4444().size());
            std::transform(t->pixels4444().begin(), t->pixels4444().end(), slot->second.begin(),
                           expand4444);
        }
        texels = slot->second.data();
    }
    const pixman_format_code_t format = t->isOpaque() ? (argb ? PIXMAN_x8r8g8b8 : PIXMAN_x8b8g8r8)
                                                      : (argb ? PIXMAN_a8r8g8b8 : PIXMAN_a8b8g8r8);
    pixman_image_t* src = pixman_image_create_bits(
        format, tx1 - tx0, ty1 - ty0,
        const_cast<uint32_t*>(texels + static_cast<size_t>(ty0) * t->width() + tx0),
        t->width() * 4);
    scene.images.push_back(src);
    p.source = src;
    const Affine& m = pixelToImage;
    const bool plain = std::fabs(m.a - 1) < 1e-9 && std::fabs(m.b) < 1e-9 &&
                       std::fabs(m.c) < 1e-9 && std::fabs(m.d - 1) < 1e-9 &&
                       std::fabs(m.tx - std::round(m.tx)) < 1e-3 &&
                       std::fabs(m.ty - std::round(m.ty)) < 1e-3;
    if (plain) {
        p.srcX = p.x0 + static_cast<int>(std::lround(m.tx));
        p.srcY = p.y0 + static_cast<int>(std::lround(m.ty));
    } else {
        pixman_transform_t pm;
        pixman_transform_init_identity(&pm);
        pm.matrix[0][0] = fixed(m.a);
        pm.matrix[0][1] = fixed(m.c);
        pm.matrix[0][2] = fixed(m.tx);
        pm.matrix[1][0] = fixed(m.b);
        pm.matrix[1][1] = fixed(m.d);
        pm.matrix[1][2] = fixed(m.ty);
        pixman_image_set_transform(src, &pm);
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        p.srcX = p.x0;
        p.srcY = p.y0;
    }
    p.op = quad.blend == BlendFunc::Additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    const Color3B& tint = quad.tint;
    const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255;
    if (tinted || quad.opacity != 255) {
        auto scaled = [&](int c) { return widen(c * quad.opacity / 255); };
        const int red = argb ? tint.b : tint.r, blue = argb ? tint.r : tint.b;
        pixman_color_t color{scaled(red), scaled(tint.g), scaled(blue), widen(quad.opacity)};
        p.mask = pixman_image_create_solid_fill(&color);
        scene.images.push_back(p.mask);
        if (tinted && tintMode != PeerTint::AlphaOnly) pixman_image_set_component_alpha(p.mask, 1);
        if (tintMode == PeerTint::TintThenOver) {
            p.tinted = pixman_image_create_bits(argb ? PIXMAN_a8r8g8b8 : PIXMAN_a8b8g8r8, p.width,
                                                p.height, nullptr, p.width * 4);
        }
    }
    scene.items.push_back(p);
}

// A solid colour (straight alpha) over a box: op SRC for a clear, OVER for a filled rectangle.
inline void addSolid(PixmanScene& scene, Color4B c, pixman_op_t op, const PixmanItem& box,
                     bool argb) {
    auto pre = [&](int v) { return widen(v * c.a / 255); };
    pixman_color_t color{pre(argb ? c.b : c.r), pre(c.g), pre(argb ? c.r : c.b), widen(c.a)};
    PixmanItem p = box;
    p.op = op;
    p.source = pixman_image_create_solid_fill(&color);
    scene.images.push_back(p.source);
    scene.items.push_back(p);
}

}  // namespace detail

/// Builds the peer's items for list as drawn into frame (whose size and viewport the list
/// was recorded for). Filled rectangles become their pixel boxes (the game fills upright ones).
inline void buildPixmanScene(const DrawList& list, FrameBuffer& frame, PeerTint tintMode,
                             PeerFormat format, PixmanScene& scene) {
    const bool argb = format == PeerFormat::Argb;
    // The renderer works out the pixel clip of each scissor change; it draws nothing here.
    Renderer clipper(frame, list.designViewport());
    const detail::Affine designToPixel = detail::Affine::from(clipper.designToPixels());
    for (const DrawList::Command& c : list.commands()) {
        switch (c.kind) {
            case DrawList::Kind::Clear: {
                PixmanItem box;
                box.width = frame.width(), box.height = frame.height();
                detail::addSolid(scene, c.color, PIXMAN_OP_SRC, box, argb);
                break;
            }
            case DrawList::Kind::FillRect: {
                const detail::Affine toPixel =
                    detail::Affine{1, 0, 0, 1, c.rect.minX(), c.rect.minY()}
                        .concat(detail::Affine::from(c.nodeToDesign))
                        .concat(designToPixel);
                PixmanItem box;
                if (detail::boxOf(toPixel, c.rect.size.width, c.rect.size.height,
                                  clipper.pixelClip(), box)) {
                    detail::addSolid(scene, c.color, PIXMAN_OP_OVER, box, argb);
                }
                break;
            }
            case DrawList::Kind::Quad:
                detail::addQuad(scene, detail::Affine::from(c.nodeToDesign).concat(designToPixel),
                                c.quad, clipper.pixelClip(), tintMode, argb);
                break;
            case DrawList::Kind::EnableScissor:
                clipper.enableScissor(c.rect);
                break;
            case DrawList::Kind::DisableScissor:
                clipper.disableScissor();
                break;
        }
    }
}

/// Composites every item of scene into dst, in order.
inline void drawWithPixman(const PixmanScene& scene, pixman_image_t* dst) {
    for (const PixmanItem& p : scene.items) {
        if (p.tinted) {
            pixman_image_composite32(PIXMAN_OP_SRC, p.source, p.mask, p.tinted, p.srcX, p.srcY, 0,
                                     0, 0, 0, p.width, p.height);
            pixman_image_composite32(p.op, p.tinted, nullptr, dst, 0, 0, 0, 0, p.x0, p.y0, p.width,
                                     p.height);
        } else {
            pixman_image_composite32(p.op, p.source, p.mask, dst, p.srcX, p.srcY, 0, 0, p.x0, p.y0,
                                     p.width, p.height);
        }
    }
}

/// A pixman image over frame's pixels in the peer's format (unref it when done).
inline pixman_image_t* frameImage(FrameBuffer& frame, PeerFormat format) {
    return pixman_image_create_bits(format == PeerFormat::Argb ? PIXMAN_a8r8g8b8 : PIXMAN_a8b8g8r8,
                                    frame.width(), frame.height(),
                                    reinterpret_cast<uint32_t*>(frame.data()), frame.width() * 4);
}

/// How far two frames of the same size are apart: the mean and the largest channel difference.
struct FrameDistance {
    double mean = 0;
    int max = 0;
};

/// The distance between two frames of the same size.
inline FrameDistance distance(const FrameBuffer& a, const FrameBuffer& b) {
    const size_t bytes = static_cast<size_t>(a.width()) * a.height() * 4;
    double sum = 0;
    FrameDistance d;
    for (size_t i = 0; i < bytes; ++i) {
        const int diff = std::abs(int(a.data()[i]) - int(b.data()[i]));
        sum += diff;
        d.max = std::max(d.max, diff);
    }
    d.mean = bytes ? sum / static_cast<double>(bytes) : 0;
    return d;
}

}  // namespace pixman_peer

// One frame of the play screen, drawn by the rasterizer, against two references: a plain copy
// of a frame (the floor) and pixman compositing the same draw list (the peer), on our byte
// order and on its fast formats. The list is also drawn with the baseline row loops forced and
// into a 1080 x 1920 frame (the design scaled by 1.5), by us and by pixman.
//
// The draw list at 720 x 1280: a full-screen background, a 720 x 260 panel, 81 tiles of
// 76 x 76, 81 tinted fruits of 70 x 70 with soft alpha, 20 tinted glyphs of 40 x 40, 5 turned
// sprites of 60 x 60 and 2 sprites of 200 x 200 scaled by 1.8 at half opacity.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "trellis/base/ref.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace {

using namespace trellis;

constexpr int kWidth = 720;
constexpr int kHeight = 1280;

// A straight-alpha picture from a colour function.
template <class F>
RefPtr<Texture> makeTexture(PixelFormat format, int w, int h, F colorAt) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Color4B c = colorAt(x, y);
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    return RefPtr<Texture>(Texture::createFromRgba(rgba.data(), w, h, format));
}

uint8_t clampByte(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Alpha of a disc of radius r centred in a w x h picture, fading over `soft` pixels.
uint8_t discAlpha(int x, int y, int w, int h, double r, double soft) {
    double dx = x + 0.5 - w * 0.5, dy = y + 0.5 - h * 0.5;
    double d = std::sqrt(dx * dx + dy * dy);
    return clampByte((r - d) / soft * 255.0);
}

struct Item {
    AffineTransform nodeToDesign;
    TexturedQuad quad;
};

struct DrawList {
    std::vector<RefPtr<Texture>> textures;
    std::vector<Item> items;
    long pixels = 0;  // destination pixels covered, for the report
};

DrawList buildDrawList(PixelFormat format) {
    DrawList list;
    AutoreleasePool pool;
    auto background = makeTexture(format, kWidth, kHeight, [](int x, int y) {
        return Color4B{clampByte(40 + x * 0.2), clampByte(80 + y * 0.1), clampByte(160 - y * 0.05),
                       255};
    });
    auto panel = makeTexture(format, 720, 260, [](int x, int y) {
        bool corner = (x < 12 || x >= 708) && (y < 12 || y >= 248);
        return Color4B{250, 240, 220, static_cast<uint8_t>(corner ? 0 : 225)};
    });
    auto tile = makeTexture(format, 76, 76, [](int x, int y) {
        bool border = x < 2 || y < 2 || x >= 74 || y >= 74;
        return Color4B{200, 220, 255, static_cast<uint8_t>(border ? 255 : 150)};
    });
    auto fruit = makeTexture(format, 70, 70, [](int x, int y) {
        return Color4B{255, clampByte(200 - y * 2), clampByte(x * 3),
                       discAlpha(x, y, 70, 70, 33, 3)};
    });
    auto glyph = makeTexture(format, 40, 40, [](int x, int y) {
        double ring = std::fabs(std::hypot(x + 0.5 - 20, y + 0.5 - 20) - 12);
        return Color4B{255, 255, 255, clampByte((4 - ring) / 2 * 255)};
    });
    auto spinner = makeTexture(format, 60, 60, [](int x, int y) {
        return Color4B{clampByte(x * 4), 255, clampByte(y * 4), discAlpha(x, y, 60, 60, 28, 4)};
    });
    auto glow = makeTexture(format, 200, 200, [](int x, int y) {
        return Color4B{255, 250, 200, discAlpha(x, y, 200, 200, 95, 60)};
    });
    list.textures = {background, panel, tile, fruit, glyph, spinner, glow};

    auto add = [&](const RefPtr<Texture>& t, AffineTransform m, Color3B tint = {255, 255, 255},
                   uint8_t opacity = 255) {
        Item it;
        it.nodeToDesign = m;
        it.quad.texture = t.get();
        it.quad.textureRect = Rect(0, 0, t->width(), t->height());
        it.quad.quad = it.quad.textureRect;
        it.quad.tint = tint;
        it.quad.opacity = opacity;
        Rect r = m.applyRect(it.quad.quad).intersection(Rect(0, 0, kWidth, kHeight));
        list.pixels += std::lround(r.size.width * r.size.height);
        list.items.push_back(it);
    };
    // A transform turning (radians) and scaling a w x h quad about its centre, centred at (cx, cy).
    auto around = [](float w, float h, float radians, float scale, float cx, float cy) {
        return AffineTransform::translation(-w / 2, -h / 2)
            .concat(AffineTransform::scaling(scale, scale))
            .concat(AffineTransform::rotation(radians))
            .concat(AffineTransform::translation(cx, cy));
    };

    add(background, AffineTransform::identity());
    add(panel, AffineTransform::translation(0, 1000));
    const Color3B tints[] = {{255, 255, 255}, {255, 120, 120}, {120, 255, 140},
                             {130, 160, 255}, {255, 230, 90},  {220, 130, 255}};
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c)
            add(tile, AffineTransform::translation(18 + 76 * c, 150 + 76 * r));
    }
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c) {
            add(fruit, AffineTransform::translation(18 + 76 * c + 3, 150 + 76 * r + 3),
                tints[(r * 9 + c) % 6]);
        }
    }
    for (int k = 0; k < 20; ++k) {
        add(glyph, AffineTransform::translation(20 + 34 * k, 1110), Color3B{255, 220, 60});
    }
    for (int k = 0; k < 5; ++k) {
        add(spinner,
            around(60, 60, (15 + 25 * k) * std::numbers::pi_v<float> / 180, 1, 100 + 130 * k, 80));
    }
    add(glow, around(200, 200, 0, 1.8f, 220, 560), Color3B{255, 255, 255}, 128);
    add(glow, around(200, 200, 0, 1.8f, 500, 760), Color3B{255, 255, 255}, 128);
    return list;
}

// The list over RGBA8888 textures (what the pixman peer reads), or over RGBA4444 ones.
const DrawList& drawList(PixelFormat format = PixelFormat::RGBA8888) {
    static const DrawList list8888 = buildDrawList(PixelFormat::RGBA8888);
    static const DrawList list4444 = buildDrawList(PixelFormat::RGBA4444);
    return format == PixelFormat::RGBA8888 ? list8888 : list4444;
}

void drawWithRenderer(Renderer& r, const DrawList& list) {
    for (const Item& it : list.items) r.drawQuad(it.nodeToDesign, it.quad);
}

// ---- the pixman peer ----

// How the peer gets tint and opacity.
enum class PeerTint {
    AlphaOnly,      // a solid mask whose alpha is the opacity: cheaper, but leaves tints out
    ComponentOver,  // a component-alpha mask in one OVER: the tint also scales what shows through
    TintThenOver    // our blend: the source times the tint into a scratch image (SRC with a
                    // component-alpha mask), then that OVER the frame
};

// How the peer's images name our pixels.
enum class PeerFormat {
    Abgr,  // a8b8g8r8 / x8b8g8r8: our byte order as it stands
    Argb   // a8r8g8b8 / x8r8g8b8, pixman's fast formats: the same words read with red and blue
           // swapped, so tints swap red and blue too and the frame's bytes come out the same
};

struct PixmanItem {
    pixman_image_t* source = nullptr;
    pixman_image_t* mask = nullptr;             // tint and opacity; null when neither applies
    pixman_image_t* tinted = nullptr;           // TintThenOver: the tinted source, box sized
    int x0 = 0, y0 = 0, width = 0, height = 0;  // destination box
    int srcX = 0, srcY = 0;
};

struct PixmanScene {
    std::vector<pixman_image_t*> sources;
    std::vector<PixmanItem> items;
    PeerTint tint = PeerTint::AlphaOnly;
    ~PixmanScene() {
        for (auto& it : items) {
            if (it.mask) pixman_image_unref(it.mask);
            if (it.tinted) pixman_image_unref(it.tinted);
        }
        for (auto* s : sources) pixman_image_unref(s);
    }
};

pixman_fixed_t fixed(double v) {
    return static_cast<pixman_fixed_t>(std::lround(v * 65536.0));
}

// Builds pixman images over the same premultiplied texels; turned or scaled items carry the
// frame-to-texture transform and bilinear filtering.
void buildPixmanScene(const DrawList& list, Renderer& r, PeerTint tintMode, PeerFormat format,
                      PixmanScene& scene) {
    scene.tint = tintMode;
    const bool argb = format == PeerFormat::Argb;
    const FrameBuffer& frame = r.target();
    const float frameW = static_cast<float>(frame.width());
    const float frameH = static_cast<float>(frame.height());
    AffineTransform toPixels = r.designToPixels();
    for (const Item& it : list.items) {
        const Texture* t = it.quad.texture;
        const pixman_format_code_t opaqueFormat = argb ? PIXMAN_x8r8g8b8 : PIXMAN_x8b8g8r8;
        const pixman_format_code_t alphaFormat = argb ? PIXMAN_a8r8g8b8 : PIXMAN_a8b8g8r8;
        pixman_image_t* src = pixman_image_create_bits(
            t->isOpaque() ? opaqueFormat : alphaFormat, t->width(), t->height(),
            const_cast<uint32_t*>(t->pixels8888().data()), t->width() * 4);
        scene.sources.push_back(src);
        PixmanItem p;
        p.source = src;
        // Node -> pixels; the quad equals the texture rectangle, so node = texel with y up.
        AffineTransform nodeToPixel = it.nodeToDesign.concat(toPixels);
        AffineTransform texelToNode{1, 0, 0, -1, 0, static_cast<float>(t->height())};
        AffineTransform texelToPixel = texelToNode.concat(nodeToPixel);
        Rect box = texelToPixel.applyRect(Rect(0, 0, t->width(), t->height()))
                       .intersection(Rect(0, 0, frameW, frameH));
        p.x0 = static_cast<int>(std::floor(box.minX()));
        p.y0 = static_cast<int>(std::floor(box.minY()));
        p.width = static_cast<int>(std::ceil(box.maxX())) - p.x0;
        p.height = static_cast<int>(std::ceil(box.maxY())) - p.y0;
        AffineTransform inv = texelToPixel.inverse();
        bool plain = inv.a == 1 && inv.b == 0 && inv.c == 0 && inv.d == 1;
        if (plain) {
            p.srcX = p.x0 + static_cast<int>(std::lround(inv.tx));
            p.srcY = p.y0 + static_cast<int>(std::lround(inv.ty));
        } else {
            pixman_transform_t m;
            pixman_transform_init_identity(&m);
            m.matrix[0][0] = fixed(inv.a);
            m.matrix[0][1] = fixed(inv.c);
            m.matrix[0][2] = fixed(inv.tx);
            m.matrix[1][0] = fixed(inv.b);
            m.matrix[1][1] = fixed(inv.d);
            m.matrix[1][2] = fixed(inv.ty);
            pixman_image_set_transform(src, &m);
            pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            p.srcX = p.x0;
            p.srcY = p.y0;
        }
        const Color3B& tint = it.quad.tint;
        const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255;
        if (tinted || it.quad.opacity != 255) {
            auto widen = [&](int c) {
                return static_cast<uint16_t>(c * it.quad.opacity / 255 * 257);
            };
            const int red = argb ? tint.b : tint.r, blue = argb ? tint.r : tint.b;
            pixman_color_t color{widen(red), widen(tint.g), widen(blue),
                                 static_cast<uint16_t>(it.quad.opacity * 257)};
            p.mask = pixman_image_create_solid_fill(&color);
            if (tinted && tintMode != PeerTint::AlphaOnly) {
                pixman_image_set_component_alpha(p.mask, 1);
            }
            if (tintMode == PeerTint::TintThenOver && p.width > 0 && p.height > 0) {
                p.tinted =
                    pixman_image_create_bits(alphaFormat, p.width, p.height, nullptr, p.width * 4);
            }
        }
        scene.items.push_back(p);
    }
}

void drawWithPixman(const PixmanScene& scene, pixman_image_t* dst) {
    for (const PixmanItem& p : scene.items) {
        if (p.tinted) {
            pixman_image_composite32(PIXMAN_OP_SRC, p.source, p.mask, p.tinted, p.srcX, p.srcY, 0,
                                     0, 0, 0, p.width, p.height);
            pixman_image_composite32(PIXMAN_OP_OVER, p.tinted, nullptr, dst, 0, 0, 0, 0, p.x0, p.y0,
                                     p.width, p.height);
        } else {
            pixman_image_composite32(PIXMAN_OP_OVER, p.source, p.mask, dst, p.srcX, p.srcY, 0, 0,
                                     p.x0, p.y0, p.width, p.height);
        }
    }
}

// The frame sizes: the design itself, and the design drawn into a larger frame.
struct FrameSize {
    int width, height;
};
constexpr FrameSize kDesignFrame{kWidth, kHeight};
constexpr FrameSize kScaledFrame{1080, 1920};

// Draws the list into a frame of the given size; scaledBudget, when given, replaces the
// renderer's budget for resampled sprites (0: every scaled sprite sampled in every frame).
void playFrame(benchmark::State& state, FrameSize size, PixelFormat format = PixelFormat::RGBA8888,
               long scaledBudget = -1) {
    const DrawList& list = drawList(format);
    FrameBuffer frame(size.width, size.height);
    Renderer renderer(frame, Rect(0, 0, kWidth, kHeight));
    if (scaledBudget >= 0) renderer.setScaledPictureBudget(static_cast<size_t>(scaledBudget));
    for (auto _ : state) {
        drawWithRenderer(renderer, list);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] =
        static_cast<double>(list.pixels) * size.width / kWidth * size.height / kHeight;
    state.counters["quads"] = static_cast<double>(list.items.size());
}

void BM_PlayFrame(benchmark::State& state) {
    playFrame(state, kDesignFrame);
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond);

// The same with the baseline row loops forced (no AVX2).
void BM_PlayFrameBaseline(benchmark::State& state) {
    const RowLoops before = Renderer::rowLoops();
    Renderer::setRowLoops(RowLoops::Baseline);
    playFrame(state, kDesignFrame);
    state.SetLabel(Renderer::rowLoopsName());
    Renderer::setRowLoops(before);
}
BENCHMARK(BM_PlayFrameBaseline)->Unit(benchmark::kMillisecond);

// The design drawn into a 1080 x 1920 frame (a scale of 1.5).
void BM_PlayFrameScaled(benchmark::State& state) {
    playFrame(state, kScaledFrame);
}
BENCHMARK(BM_PlayFrameScaled)->Unit(benchmark::kMillisecond);

// The same with no resampled sprites kept: every scaled quad bilinearly sampled each frame.
void BM_PlayFrameScaledSampled(benchmark::State& state) {
    playFrame(state, kScaledFrame, PixelFormat::RGBA8888, 0);
}
BENCHMARK(BM_PlayFrameScaledSampled)->Unit(benchmark::kMillisecond);

// The 1:1 frame and the scaled one drawn from RGBA4444 textures (2 bytes a texel).
void BM_PlayFrame4444(benchmark::State& state) {
    playFrame(state, kDesignFrame, PixelFormat::RGBA4444);
}
BENCHMARK(BM_PlayFrame4444)->Unit(benchmark::kMillisecond);

void BM_PlayFrameScaled4444(benchmark::State& state) {
    playFrame(state, kScaledFrame, PixelFormat::RGBA4444);
}
BENCHMARK(BM_PlayFrameScaled4444)->Unit(benchmark::kMillisecond);

void playFramePixman(benchmark::State& state, FrameSize size, PeerTint tint, PeerFormat format) {
    const DrawList& list = drawList();
    const Rect design(0, 0, kWidth, kHeight);
    FrameBuffer frame(size.width, size.height);
    Renderer renderer(frame, design);
    PixmanScene scene;
    buildPixmanScene(list, renderer, tint, format, scene);
    pixman_image_t* dst = pixman_image_create_bits(
        format == PeerFormat::Argb ? PIXMAN_a8r8g8b8 : PIXMAN_a8b8g8r8, size.width, size.height,
        reinterpret_cast<uint32_t*>(frame.data()), size.width * 4);
    for (auto _ : state) {
        drawWithPixman(scene, dst);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    // How far the two frames are apart (mean and largest channel difference), for the report.
    FrameBuffer ours(size.width, size.height);
    Renderer oursRenderer(ours, design);
    drawWithRenderer(oursRenderer, list);
    const size_t bytes = static_cast<size_t>(size.width) * size.height * 4;
    double sum = 0;
    int maxDiff = 0;
    for (size_t i = 0; i < bytes; ++i) {
        int d = std::abs(int(frame.data()[i]) - int(ours.data()[i]));
        sum += d;
        maxDiff = std::max(maxDiff, d);
    }
    state.counters["meanDiff"] = sum / static_cast<double>(bytes);
    state.counters["maxDiff"] = maxDiff;
    pixman_image_unref(dst);
}

// The peer: tint and opacity as an alpha-only solid mask.
void BM_PlayFramePixman(benchmark::State& state) {
    playFramePixman(state, kDesignFrame, PeerTint::AlphaOnly, PeerFormat::Abgr);
}
BENCHMARK(BM_PlayFramePixman)->Unit(benchmark::kMillisecond);

// The same with the tint applied per channel (component-alpha mask) in one OVER.
void BM_PlayFramePixmanTinted(benchmark::State& state) {
    playFramePixman(state, kDesignFrame, PeerTint::ComponentOver, PeerFormat::Abgr);
}
BENCHMARK(BM_PlayFramePixmanTinted)->Unit(benchmark::kMillisecond);

// The peer on its fast formats, tint and opacity as an alpha-only mask.
void BM_PlayFramePixmanFast(benchmark::State& state) {
    playFramePixman(state, kDesignFrame, PeerTint::AlphaOnly, PeerFormat::Argb);
}
BENCHMARK(BM_PlayFramePixmanFast)->Unit(benchmark::kMillisecond);

// The peer on its fast formats doing our blend: tint, then over.
void BM_PlayFramePixmanFastTinted(benchmark::State& state) {
    playFramePixman(state, kDesignFrame, PeerTint::TintThenOver, PeerFormat::Argb);
}
BENCHMARK(BM_PlayFramePixmanFastTinted)->Unit(benchmark::kMillisecond);

// pixman drawing the same list into the 1080 x 1920 frame, on its fast formats, our blend.
void BM_PlayFrameScaledPixman(benchmark::State& state) {
    playFramePixman(state, kScaledFrame, PeerTint::TintThenOver, PeerFormat::Argb);
}
BENCHMARK(BM_PlayFrameScaledPixman)->Unit(benchmark::kMillisecond);

void BM_CopyFrame(benchmark::State& state) {
    std::vector<uint32_t> from(static_cast<size_t>(kWidth) * kHeight, 0x80402010u);
    std::vector<uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// One frame of the play screen, drawn by the rasterizer, against two references: a plain copy
// of a frame (the floor) and pixman compositing the same draw list (the peer), on our byte
// order and on its fast formats. The list is also drawn with the baseline row loops forced and
// into larger and smaller frames, by us and by pixman: 1080 x 1920 (the design scaled by 1.5),
// 1440 x 2560 (by 2) and a 708 x 1260 window (by 0.983 across, 0.984 down).
//
// The draw list at 720 x 1280: a full-screen background, a 720 x 260 panel, 81 tiles of
// 76 x 76, 81 tinted fruits of 70 x 70 with soft alpha, 20 tinted glyphs of 40 x 40, 5 turned
// sprites of 60 x 60 and 2 sprites of 200 x 200 scaled by 1.8 at half opacity.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "support/pixman_peer.h"
#include "trellis/base/ref.h"
#include "trellis/render/draw_list.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace {

using namespace trellis;
using pixman_peer::PeerFormat;
using pixman_peer::PeerTint;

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

struct SyntheticFrame {
    DrawList list;    // the quads, recorded as a renderer would
    long pixels = 0;  // destination pixels covered, for the report
};

SyntheticFrame buildDrawList(PixelFormat format) {
    SyntheticFrame list;
    list.list.reset(kWidth, kHeight, Rect(0, 0, kWidth, kHeight));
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

    auto add = [&](const RefPtr<Texture>& t, AffineTransform m, Color3B tint = {255, 255, 255},
                   uint8_t opacity = 255) {
        TexturedQuad quad;
        quad.texture = t.get();
        quad.textureRect = Rect(0, 0, t->width(), t->height());
        quad.quad = quad.textureRect;
        quad.tint = tint;
        quad.opacity = opacity;
        Rect r = m.applyRect(quad.quad).intersection(Rect(0, 0, kWidth, kHeight));
        list.pixels += std::lround(r.size.width * r.size.height);
        list.list.addQuad(m, quad);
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
const SyntheticFrame& drawList(PixelFormat format = PixelFormat::RGBA8888) {
    static const SyntheticFrame list8888 = buildDrawList(PixelFormat::RGBA8888);
    static const SyntheticFrame list4444 = buildDrawList(PixelFormat::RGBA4444);
    return format == PixelFormat::RGBA8888 ? list8888 : list4444;
}

// The frame sizes: the design itself, and the design drawn into a larger frame.
struct FrameSize {
    int width, height;
};
constexpr FrameSize kDesignFrame{kWidth, kHeight};
constexpr FrameSize kScaledFrame{1080, 1920};
constexpr FrameSize kLargeFrame{1440, 2560};
constexpr FrameSize kWindowFrame{708, 1260};

// Draws the list into a frame of the given size; scaledBudget, when given, replaces the
// renderer's budget for resampled sprites (0: every scaled sprite sampled in every frame).
void playFrame(benchmark::State& state, FrameSize size, PixelFormat format = PixelFormat::RGBA8888,
               long scaledBudget = -1) {
    const SyntheticFrame& list = drawList(format);
    FrameBuffer frame(size.width, size.height);
    Renderer renderer(frame, Rect(0, 0, kWidth, kHeight));
    if (scaledBudget >= 0) renderer.setScaledPictureBudget(static_cast<size_t>(scaledBudget));
    for (auto _ : state) {
        list.list.replay(renderer);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] =
        static_cast<double>(list.pixels) * size.width / kWidth * size.height / kHeight;
    state.counters["quads"] = static_cast<double>(list.list.commands().size());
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

// The design drawn into a 1440 x 2560 frame (a scale of 2) and into a 708 x 1260 window.
void BM_PlayFrameScaled1440x2560(benchmark::State& state) {
    playFrame(state, kLargeFrame);
}
BENCHMARK(BM_PlayFrameScaled1440x2560)->Unit(benchmark::kMillisecond);

void BM_PlayFrameScaled708x1260(benchmark::State& state) {
    playFrame(state, kWindowFrame);
}
BENCHMARK(BM_PlayFrameScaled708x1260)->Unit(benchmark::kMillisecond);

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
    const SyntheticFrame& list = drawList();
    FrameBuffer frame(size.width, size.height);
    pixman_peer::PixmanScene scene;
    pixman_peer::buildPixmanScene(list.list, frame, tint, format, scene);
    pixman_image_t* dst = pixman_peer::frameImage(frame, format);
    for (auto _ : state) {
        pixman_peer::drawWithPixman(scene, dst);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    // How far the two frames are apart, for the report.
    FrameBuffer ours(size.width, size.height);
    Renderer oursRenderer(ours, list.list.designViewport());
    list.list.replay(oursRenderer);
    const pixman_peer::FrameDistance d = pixman_peer::distance(frame, ours);
    state.counters["meanDiff"] = d.mean;
    state.counters["maxDiff"] = d.max;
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

// pixman drawing the same list into the 1440 x 2560 frame and the 708 x 1260 window.
void BM_PlayFrameScaled1440x2560Pixman(benchmark::State& state) {
    playFramePixman(state, kLargeFrame, PeerTint::TintThenOver, PeerFormat::Argb);
}
BENCHMARK(BM_PlayFrameScaled1440x2560Pixman)->Unit(benchmark::kMillisecond);

void BM_PlayFrameScaled708x1260Pixman(benchmark::State& state) {
    playFramePixman(state, kWindowFrame, PeerTint::TintThenOver, PeerFormat::Argb);
}
BENCHMARK(BM_PlayFrameScaled708x1260Pixman)->Unit(benchmark::kMillisecond);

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

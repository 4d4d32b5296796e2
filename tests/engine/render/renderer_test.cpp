#include "trellis/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>

#include "render_test_util.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/texture.h"

namespace trellis {
namespace {

using testing::colorDistance;
using testing::describe;
using testing::distinctColor;
using testing::makeRgba;

class RendererTest : public testing::RenderTest {};

constexpr Color4B kBackdrop{10, 20, 30, 255};

// A frame of size x size pixels showing the design rectangle (0, 0, size, size), one pixel a
// design unit, filled with kBackdrop.
struct Scene {
    explicit Scene(int size) : frame(size, size), renderer(frame, Rect(0, 0, size, size)) {
        renderer.clear(kBackdrop);
    }
    FrameBuffer frame;
    Renderer renderer;
};

Texture* makeTexture(int w, int h, const std::function<Color4B(int, int)>& colorAt,
                     PixelFormat format = PixelFormat::RGBA8888) {
    auto rgba = makeRgba(w, h, colorAt);
    return Texture::createFromRgba(rgba.data(), w, h, format);
}

TexturedQuad wholeQuad(const Texture* tex) {
    TexturedQuad q;
    q.texture = tex;
    q.textureRect = Rect(0, 0, tex->width(), tex->height());
    q.quad = Rect(0, 0, tex->width(), tex->height());
    return q;
}

// Where the centre of texel (i, j) of an upright w x h picture lands, as a frame pixel,
// computed forward from the node transform (the rasterizer works from the inverse).
std::pair<int, int> forwardPixel(const Renderer& r, const AffineTransform& nodeToDesign,
                                 const TexturedQuad& q, int i, int j) {
    double u = i + 0.5, v = j + 0.5;
    if (q.flipX) u = q.textureRect.size.width - u;
    if (q.flipY) v = q.textureRect.size.height - v;
    Vec2 node(q.quad.minX() + float(u * q.quad.size.width / q.textureRect.size.width),
              q.quad.maxY() - float(v * q.quad.size.height / q.textureRect.size.height));
    Vec2 pix = r.designToPixels().apply(nodeToDesign.apply(node));
    return {static_cast<int>(std::floor(pix.x)), static_cast<int>(std::floor(pix.y))};
}

struct PlacementCase {
    const char* name;
    float degrees;
    bool flipX, flipY;
};

class RendererPlacementTest : public RendererTest,
                              public ::testing::WithParamInterface<PlacementCase> {};

// Every texel of a turned or mirrored sprite lands, unblended, on the pixel its centre maps to,
// and nothing else in the frame changes.
TEST_P(RendererPlacementTest, EveryTexelLandsOnItsPixel) {
    const PlacementCase& c = GetParam();
    Scene s(16);
    Texture* tex = makeTexture(5, 3, distinctColor);
    TexturedQuad q = wholeQuad(tex);
    q.flipX = c.flipX;
    q.flipY = c.flipY;
    // Turn about the sprite's centre, then put the centre on (8.5, 8.5) so that texel centres
    // fall on pixel centres.
    AffineTransform m =
        AffineTransform::translation(-2.5f, -1.5f)
            .concat(AffineTransform::rotation(c.degrees * std::numbers::pi_v<float> / 180))
            .concat(AffineTransform::translation(8.5f, 8.5f));
    s.renderer.drawQuad(m, q);

    std::vector<bool> covered(16 * 16, false);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 5; ++i) {
            auto [px, py] = forwardPixel(s.renderer, m, q, i, j);
            ASSERT_TRUE(px >= 0 && px < 16 && py >= 0 && py < 16);
            covered[py * 16 + px] = true;
            Color4B got = s.frame.pixel(px, py);
            EXPECT_LE(colorDistance(got, distinctColor(i, j)), 1)
                << "texel " << i << "," << j << " at pixel " << px << "," << py << " got "
                << describe(got) << " want " << describe(distinctColor(i, j));
        }
    }
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (!covered[y * 16 + x]) {
                EXPECT_EQ(s.frame.pixel(x, y), kBackdrop) << "pixel " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, RendererPlacementTest,
                         ::testing::Values(PlacementCase{"upright", 0, false, false},
                                           PlacementCase{"turned90", 90, false, false},
                                           PlacementCase{"turned180", 180, false, false},
                                           PlacementCase{"turned270", 270, false, false},
                                           PlacementCase{"turnedMinus90", -90, false, false},
                                           PlacementCase{"flipX", 0, true, false},
                                           PlacementCase{"flipY", 0, false, true},
                                           PlacementCase{"turned90FlipX", 90, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A 90° counter-clockwise turn (y up) sends the picture's top row to its left column, read
// from the bottom up; spelled out pixel by pixel for a 3 x 2 picture.
TEST_F(RendererTest, QuarterTurnLandsOnExpectedPixels) {
    Scene s(8);
    Texture* tex = makeTexture(3, 2, distinctColor);
    AffineTransform m = AffineTransform::rotation(std::numbers::pi_v<float> / 2)
                            .concat(AffineTransform::translation(5, 1));
    s.renderer.drawQuad(m, wholeQuad(tex));
    // Node (x, y) -> design (5 - y, 1 + x); texel (i, j) -> pixel (3 + j, 6 - i).
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.frame.pixel(3 + j, 6 - i), distinctColor(i, j)) << i << "," << j;
        }
    }
    EXPECT_EQ(s.frame.pixel(5, 6), kBackdrop);
    EXPECT_EQ(s.frame.pixel(3, 3), kBackdrop);
}

// The exact path puts the picture's top row at the top: node y up, frame rows down.
TEST_F(RendererTest, UnscaledSpriteIsCopiedToWholePixels) {
    Scene s(8);
    Texture* tex = makeTexture(3, 2, distinctColor);
    s.renderer.drawQuad(AffineTransform::translation(2, 3), wholeQuad(tex));
    // Design rows 3..5 are frame rows 4 and 3 (8 - y); the texture's row 0 is frame row 3.
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.frame.pixel(2 + i, 3 + j), distinctColor(i, j));
    }
    EXPECT_EQ(s.frame.pixel(1, 3), kBackdrop);
    EXPECT_EQ(s.frame.pixel(5, 3), kBackdrop);
    EXPECT_EQ(s.frame.pixel(2, 2), kBackdrop);
    EXPECT_EQ(s.frame.pixel(2, 5), kBackdrop);
}

struct BlendCase {
    const char* name;
    Color4B texel;  // straight
    Color3B tint;
    uint8_t opacity;
    BlendFunc blend;
    bool exactPath;  // drawn unscaled, or through the sampling path (scaled x2)
};

class RendererBlendTest : public RendererTest, public ::testing::WithParamInterface<BlendCase> {};

// Tint, opacity and the blend functions against float arithmetic, within 1 per channel.
TEST_P(RendererBlendTest, MatchesReferenceWithinOne) {
    const BlendCase& c = GetParam();
    Scene s(8);
    Texture* tex = makeTexture(2, 2, [&](int, int) { return c.texel; });
    TexturedQuad q = wholeQuad(tex);
    q.tint = c.tint;
    q.opacity = c.opacity;
    q.blend = c.blend;
    if (!c.exactPath) q.quad = Rect(0, 0, 4, 4);
    s.renderer.drawQuad(AffineTransform::translation(1, 1), q);

    double a = c.texel.a / 255.0 * c.opacity / 255.0;
    auto channel = [&](int src, int tint, int dst) {
        double srcColor = src * tint / 255.0;
        double out =
            c.blend == BlendFunc::Additive ? dst + srcColor * a : srcColor * a + dst * (1 - a);
        return static_cast<uint8_t>(std::lround(std::min(255.0, out)));
    };
    Color4B want{channel(c.texel.r, c.tint.r, kBackdrop.r),
                 channel(c.texel.g, c.tint.g, kBackdrop.g),
                 channel(c.texel.b, c.tint.b, kBackdrop.b), 255};
    Color4B got = s.frame.pixel(2, 5);
    EXPECT_LE(colorDistance(got, want), 1) << "got " << describe(got) << " want " << describe(want);
}

INSTANTIATE_TEST_SUITE_P(
    Blends, RendererBlendTest,
    ::testing::Values(
        BlendCase{
            "tintedHalfOpacity", {200, 100, 50, 255}, {128, 255, 64}, 128, BlendFunc::Normal, true},
        BlendCase{
            "halfAlphaTexel", {240, 120, 60, 128}, {255, 255, 255}, 255, BlendFunc::Normal, true},
        BlendCase{"alphaTimesOpacity",
                  {90, 200, 255, 100},
                  {255, 200, 100},
                  200,
                  BlendFunc::Normal,
                  true},
        BlendCase{"premultipliedLikeNormal",
                  {240, 120, 60, 128},
                  {200, 255, 255},
                  160,
                  BlendFunc::Premultiplied,
                  true},
        BlendCase{"additive", {200, 100, 50, 128}, {255, 128, 255}, 255, BlendFunc::Additive, true},
        BlendCase{"additiveSaturates",
                  {255, 255, 255, 255},
                  {255, 255, 255},
                  255,
                  BlendFunc::Additive,
                  true},
        BlendCase{
            "sampledTinted", {200, 100, 50, 255}, {128, 255, 64}, 128, BlendFunc::Normal, false},
        BlendCase{"sampledAdditive",
                  {200, 100, 50, 200},
                  {255, 255, 255},
                  90,
                  BlendFunc::Additive,
                  false}),
    [](const auto& p) { return std::string(p.param.name); });

// A fully transparent sprite, or opacity 0, leaves the frame as it was.
TEST_F(RendererTest, TransparentDrawsChangeNothing) {
    Scene s(8);
    Texture* clear = makeTexture(4, 4, [](int, int) { return Color4B{255, 255, 255, 0}; });
    Texture* solid = makeTexture(4, 4, [](int, int) { return Color4B{255, 255, 255, 255}; });
    TexturedQuad faded = wholeQuad(solid);
    faded.opacity = 0;
    TexturedQuad turned = wholeQuad(clear);
    s.renderer.drawQuad(AffineTransform::translation(1, 1), wholeQuad(clear));
    s.renderer.drawQuad(AffineTransform::translation(1, 1), faded);
    s.renderer.drawQuad(AffineTransform::rotation(0.3f).concat(AffineTransform::translation(3, 2)),
                        turned);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.frame.pixel(x, y), kBackdrop);
    }
}

// Scaling samples bilinearly between texel centres, clamping at the picture's edges.
TEST_F(RendererTest, ScaledSpriteSamplesBilinearly) {
    Scene s(8);
    const uint8_t values[2][2] = {{0, 200}, {100, 255}};
    Texture* tex = makeTexture(2, 2, [&](int x, int y) {
        uint8_t v = values[y][x];
        return Color4B{v, v, v, 255};
    });
    TexturedQuad q = wholeQuad(tex);
    q.quad = Rect(0, 0, 4, 4);  // twice the size
    s.renderer.drawQuad(AffineTransform::translation(2, 2), q);
    // Frame pixel (2 + i, 2 + j) samples texel coordinate ((i + 0.5) / 2, (j + 0.5) / 2).
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            double u = std::clamp((i + 0.5) / 2 - 0.5, 0.0, 1.0);
            double v = std::clamp((j + 0.5) / 2 - 0.5, 0.0, 1.0);
            double want = (values[0][0] * (1 - u) + values[0][1] * u) * (1 - v) +
                          (values[1][0] * (1 - u) + values[1][1] * u) * v;
            Color4B got = s.frame.pixel(2 + i, 2 + j);
            EXPECT_NEAR(got.r, want, 1.0) << i << "," << j;
            EXPECT_EQ(got.a, 255);
        }
    }
    EXPECT_EQ(s.frame.pixel(6, 3), kBackdrop);
    EXPECT_EQ(s.frame.pixel(1, 3), kBackdrop);
}

// Sprites at the frame's fixed scale: a design of 40 x 40 drawn into 60 x 60 pixels, once
// through the resampled pictures and once sampled directly (budget 0).
struct ScaledFrame {
    explicit ScaledFrame(size_t budget) : frame(60, 60), renderer(frame, Rect(0, 0, 40, 40)) {
        renderer.setScaledPictureBudget(budget);
        renderer.clear(kBackdrop);
    }
    // Draws a quad in two frames running, so that its picture is kept from the second on.
    void keep(const AffineTransform& m, const TexturedQuad& q) {
        renderer.drawQuad(m, q);
        renderer.clear(kBackdrop);
        renderer.drawQuad(m, q);
    }
    FrameBuffer frame;
    Renderer renderer;
};

// Sprites placed at half and whole pixels, cut by the frame's edges and by the scissor, tinted,
// additive and from a 4444 texture: the resampled pictures draw what direct sampling draws.
TEST_F(RendererTest, ScaledPicturesDrawWhatSamplingDraws) {
    Texture* soft = makeTexture(9, 7, [](int x, int y) {
        return Color4B{static_cast<uint8_t>(x * 28), static_cast<uint8_t>(y * 36), 99,
                       static_cast<uint8_t>(40 + x * 20)};
    });
    Texture* solid = makeTexture(6, 5, distinctColor, PixelFormat::RGBA4444);
    auto draw = [&](Renderer& r) {
        const Vec2 at[] = {{0, 0}, {3, 7}, {13.5f, 2}, {35, 36}, {-4, 20}, {21, 33.25f}};
        for (int k = 0; k < 6; ++k) {
            TexturedQuad q = wholeQuad(k % 2 ? soft : solid);
            q.tint = k == 2 ? Color3B{255, 90, 140} : Color3B{255, 255, 255};
            q.opacity = k == 3 ? 150 : 255;
            q.blend = k == 4 ? BlendFunc::Additive : BlendFunc::Normal;
            q.flipX = k == 5;
            if (k == 5) r.enableScissor(Rect(20, 30, 5, 5));
            r.drawQuad(AffineTransform::translation(at[k].x, at[k].y), q);
            r.disableScissor();
        }
    };
    ScaledFrame cached(size_t{1} << 20), direct(0);
    draw(cached.renderer);  // first requests: sampled directly, nothing kept yet
    EXPECT_EQ(cached.renderer.scaledPictureBytes(), 0u);
    cached.renderer.clear(kBackdrop);
    draw(cached.renderer);  // the same frame again: now resampled and kept
    EXPECT_GT(cached.renderer.scaledPictureBytes(), 0u);
    draw(direct.renderer);
    EXPECT_EQ(direct.renderer.scaledPictureBytes(), 0u);
    int worst = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            worst =
                std::max(worst, colorDistance(cached.frame.pixel(x, y), direct.frame.pixel(x, y)));
        }
    }
    EXPECT_LE(worst, 1);
    // Drawn again (now from the kept pictures), the frame is the same bit for bit.
    const auto first = cached.frame.readPixels();
    cached.renderer.clear(kBackdrop);
    const size_t kept = cached.renderer.scaledPictureBytes();
    draw(cached.renderer);
    EXPECT_EQ(cached.renderer.scaledPictureBytes(), kept);
    EXPECT_EQ(cached.frame.readPixels(), first);
}

// A sprite moved by whole pixels reuses its picture; one scaled by its node is not kept; the
// budget bounds what is kept; a new texture never shows an old one's picture.
TEST_F(RendererTest, ScaledPicturesAreKeptWithinTheirBudget) {
    ScaledFrame s(size_t{1} << 20);
    Texture* tex = makeTexture(8, 8, distinctColor);
    s.keep(AffineTransform::translation(1, 1), wholeQuad(tex));
    const size_t one = s.renderer.scaledPictureBytes();
    EXPECT_EQ(one, 12u * 12u * 4u);
    s.renderer.drawQuad(AffineTransform::translation(11, 1), wholeQuad(tex));  // 15 pixels on
    EXPECT_EQ(s.renderer.scaledPictureBytes(), one);
    s.keep(AffineTransform::scaling(1.25f, 1.25f), wholeQuad(tex));
    EXPECT_EQ(s.renderer.scaledPictureBytes(), one);
    s.keep(AffineTransform::translation(1.5f, 1), wholeQuad(tex));  // new phase
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 2 * one);
    s.renderer.setScaledPictureBudget(one);
    EXPECT_EQ(s.renderer.scaledPictureBytes(), one);

    // Same size, other pixels: drawn with its own colours, whatever was kept before.
    Texture* other = makeTexture(8, 8, [](int, int) { return Color4B{250, 10, 10, 255}; });
    s.keep(AffineTransform::translation(1, 1), wholeQuad(other));
    EXPECT_EQ(s.frame.pixel(6, 50), (Color4B{250, 10, 10, 255}));
    EXPECT_EQ(s.renderer.scaledPictureBytes(), one);
    s.renderer.setScaledPictureBudget(0);
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 0u);
}

// Only pictures that stay put are kept, and only while they are drawn: a sprite that moves by a
// fraction of a pixel every frame is never kept, a kept one goes after some frames without it,
// and of a sprite reaching past the frame only the part inside it is kept.
TEST_F(RendererTest, ScaledPicturesAreKeptOnlyWhileTheyStayPut) {
    ScaledFrame s(size_t{1} << 20);
    Texture* tex = makeTexture(8, 8, distinctColor);
    for (int f = 0; f < 10; ++f) {
        s.renderer.drawQuad(AffineTransform::translation(1 + 0.3f * f, 1), wholeQuad(tex));
        s.renderer.clear(kBackdrop);
    }
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 0u);

    s.keep(AffineTransform::translation(1, 1), wholeQuad(tex));
    const size_t one = 12u * 12u * 4u;
    EXPECT_EQ(s.renderer.scaledPictureBytes(), one);
    for (int f = 0; f < 2 * Renderer::kScaledPictureFrames; ++f) {  // drawn every frame: stays
        s.renderer.clear(kBackdrop);
        s.renderer.drawQuad(AffineTransform::translation(1, 1), wholeQuad(tex));
    }
    EXPECT_EQ(s.renderer.scaledPictureBytes(), one);
    for (int f = 0; f < Renderer::kScaledPictureFrames; ++f) s.renderer.clear(kBackdrop);
    EXPECT_EQ(s.renderer.scaledPictureBytes(), one);  // not drawn for as many frames as it may
    s.renderer.clear(kBackdrop);
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 0u);  // one more: gone

    // 8 x 8 design points are 12 x 12 pixels; placed at (36, 36) only 6 x 6 of them show.
    s.keep(AffineTransform::translation(36, 36), wholeQuad(tex));
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 6u * 6u * 4u);
    EXPECT_EQ(s.renderer.scaledPicturePeakBytes(), one);  // never more than one at once
}

// Dropped at once, the pictures go whatever their age; the next frame samples directly and draws
// what a renderer that keeps none draws, and the picture is kept again from the frame after.
TEST_F(RendererTest, DroppedScaledPicturesAreSampledAgainThenKept) {
    ScaledFrame s(size_t{1} << 20), direct(0);
    Texture* tex = makeTexture(8, 8, distinctColor);
    const AffineTransform at = AffineTransform::translation(3.5f, 2);
    s.keep(at, wholeQuad(tex));
    ASSERT_GT(s.renderer.scaledPictureBytes(), 0u);
    s.renderer.dropScaledPictures();
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 0u);
    s.renderer.clear(kBackdrop);
    s.renderer.drawQuad(at, wholeQuad(tex));
    direct.renderer.drawQuad(at, wholeQuad(tex));
    EXPECT_EQ(s.frame.readPixels(), direct.frame.readPixels());
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 0u);  // a first request again
    s.renderer.clear(kBackdrop);
    s.renderer.drawQuad(at, wholeQuad(tex));
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 12u * 12u * 4u);
    s.renderer.dropScaledPictures();
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 0u);
    s.renderer.dropScaledPictures();  // nothing kept: nothing to do
    EXPECT_EQ(s.renderer.scaledPictureBytes(), 0u);
}

// A picture stored turned in its sheet draws exactly as the same picture stored upright.
TEST_F(RendererTest, RotatedTextureRectDrawsUpright) {
    const int w = 4, h = 3;  // the upright picture
    // Sheet of 7 x 8: the picture stored 90° clockwise at (2, 3), occupying h x w texels;
    // everything else is a loud colour that must never show.
    Texture* sheet = makeTexture(7, 8, [&](int x, int y) {
        int sx = x - 2, sy = y - 3;
        if (sx < 0 || sy < 0 || sx >= h || sy >= w) return Color4B{255, 0, 255, 255};
        // Stored (sx, sy) holds upright (u, v) = (sy, h - 1 - sx).
        return distinctColor(sy, h - 1 - sx);
    });
    Texture* upright = makeTexture(w, h, distinctColor);

    struct Placement {
        AffineTransform m;
        Rect quad;
    };
    const Placement placements[] = {
        {AffineTransform::translation(3, 4), Rect(0, 0, w, h)},
        {AffineTransform::rotation(0.5f).concat(AffineTransform::translation(8, 5)),
         Rect(0, 0, w, h)},
        {AffineTransform::translation(1, 2), Rect(0, 0, w * 2.5f, h * 2.5f)},
    };
    for (const Placement& p : placements) {
        Scene a(16), b(16);
        TexturedQuad turned;
        turned.texture = sheet;
        turned.textureRect = Rect(2, 3, w, h);
        turned.textureRotated = true;
        turned.quad = p.quad;
        TexturedQuad plain = wholeQuad(upright);
        plain.quad = p.quad;
        a.renderer.drawQuad(p.m, turned);
        b.renderer.drawQuad(p.m, plain);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                ASSERT_LE(colorDistance(a.frame.pixel(x, y), b.frame.pixel(x, y)), 1)
                    << "pixel " << x << "," << y << ": " << describe(a.frame.pixel(x, y)) << " vs "
                    << describe(b.frame.pixel(x, y));
            }
        }
    }
}

// A sub-rectangle of a sheet never shows its neighbours, even when scaled and turned.
TEST_F(RendererTest, SubRectangleDoesNotBleed) {
    Texture* sheet = makeTexture(8, 4, [](int x, int) {
        return x >= 2 && x < 5 ? Color4B{0, 255, 0, 255} : Color4B{255, 0, 0, 255};
    });
    Scene s(32);
    TexturedQuad q;
    q.texture = sheet;
    q.textureRect = Rect(2, 0, 3, 4);
    q.quad = Rect(0, 0, 9, 12);
    s.renderer.drawQuad(AffineTransform::rotation(0.3f).concat(AffineTransform::translation(12, 8)),
                        q);
    int green = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            Color4B p = s.frame.pixel(x, y);
            EXPECT_LE(p.r, kBackdrop.r) << x << "," << y;  // any red would come from outside
            if (p.g == 255) ++green;
        }
    }
    EXPECT_GT(green, 90);  // about 9 x 12 pixels
}

// A texture rectangle reaching past the texture draws only the part inside the texture, in
// every path (copied, scaled, turned).
TEST_F(RendererTest, TextureRectPastTheTextureDrawsThePartInside) {
    Texture* tex = makeTexture(4, 4, distinctColor);
    struct Case {
        AffineTransform m;
        double scale;
    };
    const Case cases[] = {
        {AffineTransform::translation(2, 2), 1},
        {AffineTransform::scaling(3, 3).concat(AffineTransform::translation(1, 1)), 3},
        {AffineTransform::scaling(3, 3)
             .concat(AffineTransform::rotation(0.4f))
             .concat(AffineTransform::translation(14, 2)),
         3},
    };
    for (const Case& c : cases) {
        Scene s(32);
        TexturedQuad q;
        q.texture = tex;
        q.textureRect = Rect(2, 1, 8, 6);  // only columns 2..3 and rows 1..3 are in the texture
        q.quad = Rect(0, 0, 8, 6);
        s.renderer.drawQuad(c.m, q);
        int drawn = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                Color4B p = s.frame.pixel(x, y);
                if (p == kBackdrop) continue;
                ++drawn;
                EXPECT_GE(p.r, distinctColor(2, 0).r - 1) << x << "," << y;
                EXPECT_GE(p.g, distinctColor(0, 1).g - 1) << x << "," << y;
            }
        }
        const double area = 2 * 3 * c.scale * c.scale;
        EXPECT_NEAR(drawn, area, 2 * (2 + 3) * c.scale);
    }
    // Unscaled: texel (2, 1) lands at the quad's top-left pixel, (3, 3) two rows lower.
    Scene s(24);
    TexturedQuad q = wholeQuad(tex);
    q.textureRect = Rect(2, 1, 8, 6);
    q.quad = Rect(0, 0, 8, 6);
    s.renderer.drawQuad(AffineTransform::translation(2, 2), q);
    EXPECT_EQ(s.frame.pixel(2, 16), distinctColor(2, 1));
    EXPECT_EQ(s.frame.pixel(3, 18), distinctColor(3, 3));
    EXPECT_EQ(s.frame.pixel(4, 16), kBackdrop);
    EXPECT_EQ(s.frame.pixel(2, 19), kBackdrop);
}

// Colour rectangles of parent and child nodes compose by source-over.
TEST_F(RendererTest, NestedColourRectanglesCompose) {
    Scene s(12);
    const Color4B outer{255, 0, 0, 128}, inner{0, 0, 255, 191}, core{0, 255, 0, 255};
    AffineTransform parent = AffineTransform::translation(1, 1);
    AffineTransform child = AffineTransform::translation(2, 2).concat(parent);
    s.renderer.fillRect(parent, Rect(0, 0, 10, 10), outer);
    s.renderer.fillRect(child, Rect(0, 0, 4, 4), inner);
    s.renderer.fillRect(AffineTransform::translation(1, 1).concat(child), Rect(0, 0, 1, 1), core);

    auto over = [](Color4B src, Color4B dst) {
        double a = src.a / 255.0;
        auto ch = [&](int sc, int dc) {
            return static_cast<uint8_t>(std::lround(sc * a + dc * (1 - a)));
        };
        return Color4B{ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), 255};
    };
    const Color4B afterOuter = over(outer, kBackdrop);
    const Color4B afterInner = over(inner, afterOuter);
    struct Probe {
        int x, y;
        Color4B want;
    };
    // Frame rows run down: design y in [1, 11) is rows 1..10, the child's [3, 7) rows 5..8.
    const Probe probes[] = {
        {0, 0, kBackdrop},  {1, 1, afterOuter}, {10, 10, afterOuter}, {11, 5, kBackdrop},
        {3, 5, afterInner}, {6, 8, afterInner}, {2, 5, afterOuter},   {3, 9, afterOuter},
        {4, 7, core},       {5, 7, afterInner}, {4, 6, afterInner},
    };
    for (const Probe& p : probes) {
        Color4B got = s.frame.pixel(p.x, p.y);
        EXPECT_LE(colorDistance(got, p.want), 1)
            << p.x << "," << p.y << " got " << describe(got) << " want " << describe(p.want);
    }
}

// A turned colour rectangle covers the pixels whose centres fall inside it.
TEST_F(RendererTest, TurnedColourRectangleCoversItsArea) {
    Scene s(40);
    AffineTransform m = AffineTransform::translation(-10, -5)
                            .concat(AffineTransform::rotation(std::numbers::pi_v<float> / 4))
                            .concat(AffineTransform::translation(20, 20));
    s.renderer.fillRect(m, Rect(0, 0, 20, 10), Color4B{255, 255, 255, 255});
    AffineTransform toNode = m.inverse();
    int mismatches = 0, covered = 0, surelyInside = 0, onEdge = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            Vec2 node = toNode.apply(Vec2(x + 0.5f, 40 - (y + 0.5f)));
            bool inside = node.x > 0.01f && node.x < 19.99f && node.y > 0.01f && node.y < 9.99f;
            bool outside = node.x < -0.01f || node.x > 20.01f || node.y < -0.01f || node.y > 10.01f;
            bool white = s.frame.pixel(x, y).r == 255;
            covered += white;
            surelyInside += inside;
            onEdge += !inside && !outside;
            if ((inside && !white) || (outside && white)) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(covered, surelyInside);
    EXPECT_LE(covered, surelyInside + onEdge);
    EXPECT_GT(surelyInside, 150);
}

struct ScissorCase {
    const char* name;
    int frameSize;
    Rect viewport;       // design rectangle shown by the frame
    Rect scissor;        // design units
    int x0, y0, x1, y1;  // expected pixels inside: columns [x0, x1), rows [y0, y1)
};

class RendererScissorTest : public RendererTest,
                            public ::testing::WithParamInterface<ScissorCase> {};

// Everything drawn while the scissor is on stays inside its pixels; outside is untouched.
TEST_P(RendererScissorTest, KeepsOutsidePixelsUntouched) {
    const ScissorCase& c = GetParam();
    FrameBuffer frame(c.frameSize, c.frameSize);
    Renderer r(frame, c.viewport);
    r.clear(kBackdrop);
    Texture* tex = makeTexture(4, 4, [](int, int) { return Color4B{250, 250, 250, 255}; });
    r.enableScissor(c.scissor);
    EXPECT_TRUE(r.scissorEnabled());
    EXPECT_EQ(r.scissorRect(), c.scissor);
    const Rect all = c.viewport;
    r.fillRect(AffineTransform::identity(), all, Color4B{0, 200, 0, 255});
    TexturedQuad q = wholeQuad(tex);
    q.quad = all;
    r.drawQuad(AffineTransform::identity(), q);
    TexturedQuad turned = wholeQuad(tex);
    turned.quad = Rect(0, 0, all.size.width, all.size.height);
    r.drawQuad(AffineTransform::rotation(0.7f).concat(
                   AffineTransform::translation(all.midX(), all.minY())),
               turned);
    for (int y = 0; y < c.frameSize; ++y) {
        for (int x = 0; x < c.frameSize; ++x) {
            bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            if (!inside) {
                ASSERT_EQ(frame.pixel(x, y), kBackdrop) << "pixel " << x << "," << y;
            } else {
                ASSERT_NE(frame.pixel(x, y), kBackdrop) << "pixel " << x << "," << y;
            }
        }
    }
    // Off again: the whole frame can be drawn.
    r.disableScissor();
    EXPECT_FALSE(r.scissorEnabled());
    r.fillRect(AffineTransform::identity(), all, Color4B{1, 2, 3, 255});
    EXPECT_EQ(frame.pixel(0, 0), (Color4B{1, 2, 3, 255}));
    EXPECT_EQ(frame.pixel(c.frameSize - 1, c.frameSize - 1), (Color4B{1, 2, 3, 255}));
}

INSTANTIATE_TEST_SUITE_P(
    Scissors, RendererScissorTest,
    ::testing::Values(
        ScissorCase{"onePixelPerUnit", 16, Rect(0, 0, 16, 16), Rect(4, 3, 6, 5), 4, 8, 10, 13},
        // Design twice the frame: the scissor's design units are halved into pixels.
        ScissorCase{"designScaled", 16, Rect(0, 0, 32, 32), Rect(8, 8, 8, 12), 4, 6, 8, 12},
        // A viewport that does not start at the design origin.
        ScissorCase{"offsetViewport", 16, Rect(100, 200, 16, 16), Rect(102, 210, 4, 4), 2, 2, 6, 6},
        ScissorCase{"partlyOutside", 16, Rect(0, 0, 16, 16), Rect(-5, 12, 10, 10), 0, 0, 5, 4},
        ScissorCase{"empty", 16, Rect(0, 0, 16, 16), Rect(5, 5, 0, 0), 0, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Quads and rectangles far outside the frame, huge or degenerate, draw nothing and never crash.
TEST_F(RendererTest, OutOfFrameAndDegenerateDrawsAreSafe) {
    Scene s(8);
    Texture* tex = makeTexture(4, 4, distinctColor);
    TexturedQuad q = wholeQuad(tex);
    s.renderer.drawQuad(AffineTransform::translation(-100, 50), q);
    s.renderer.drawQuad(AffineTransform::scaling(0, 1), q);        // singular
    s.renderer.drawQuad(AffineTransform::scaling(1e6f, 1e6f), q);  // covers all
    TexturedQuad empty = q;
    empty.quad = Rect(0, 0, 0, 5);
    s.renderer.drawQuad(AffineTransform::identity(), empty);
    TexturedQuad nan = q;
    nan.textureRect.size.width = std::nanf("");
    s.renderer.drawQuad(AffineTransform::identity(), nan);
    s.renderer.fillRect(AffineTransform::translation(50, 50), Rect(0, 0, 4, 4),
                        Color4B{1, 1, 1, 255});
    s.renderer.fillRect(AffineTransform::identity(), Rect(0, 0, -4, 4), Color4B{1, 1, 1, 255});
    // The huge quad left every pixel with some texel of the picture.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.frame.pixel(x, y).a, 255);
    }
}

// Undefined coordinates (NaN, infinity) anywhere draw nothing at all.
TEST_F(RendererTest, NonFiniteInputsDrawNothing) {
    Scene s(8);
    Texture* tex = makeTexture(4, 4, distinctColor);
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const Color4B white{255, 255, 255, 255};
    AffineTransform badTransforms[] = {AffineTransform::translation(nan, 0),
                                       AffineTransform::scaling(inf, 1),
                                       AffineTransform{1, nan, 0, 1, 0, 0}};
    for (const AffineTransform& m : badTransforms) {
        s.renderer.drawQuad(m, wholeQuad(tex));
        s.renderer.fillRect(m, Rect(0, 0, 8, 8), white);
    }
    Rect badRects[] = {Rect(nan, 0, 4, 4), Rect(0, 0, inf, 4), Rect(0, -inf, 4, 4)};
    for (const Rect& r : badRects) {
        s.renderer.fillRect(AffineTransform::identity(), r, white);
        TexturedQuad q = wholeQuad(tex);
        q.quad = r;
        s.renderer.drawQuad(AffineTransform::identity(), q);
        q = wholeQuad(tex);
        q.textureRect = r;
        s.renderer.drawQuad(AffineTransform::identity(), q);
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.frame.pixel(x, y), kBackdrop) << x << "," << y;
    }
}

// Coordinates far beyond the frame or near the float limits (and a NaN scissor) draw nothing
// they should not and never reach an out-of-range integer conversion.
TEST_F(RendererTest, ExtremeCoordinatesDrawNothingOutOfPlace) {
    Scene s(8);
    Texture* tex = makeTexture(4, 4, distinctColor);
    const Color4B white{255, 255, 255, 255};
    const float far = 3e9f, huge = 3e38f, nan = std::nanf("");
    const AffineTransform farTransforms[] = {
        AffineTransform::translation(far, 0),
        AffineTransform::translation(-far, 0),
        AffineTransform::translation(0, far),
        AffineTransform::translation(0, -far),
        AffineTransform::translation(far, -far),
        AffineTransform::scaling(2, 2).concat(AffineTransform::translation(-far, 1)),
        AffineTransform::rotation(0.3f).concat(AffineTransform::translation(far, far)),
        AffineTransform::translation(huge, huge),
    };
    for (const AffineTransform& m : farTransforms) {
        s.renderer.drawQuad(m, wholeQuad(tex));
        s.renderer.fillRect(m, Rect(0, 0, 4, 4), white);
    }
    // Rectangles whose far edge passes the float range.
    const Rect farRects[] = {Rect(huge, 0, 4, 4), Rect(0, huge, 4, 4), Rect(huge, huge, huge, huge),
                             Rect(-huge, 0, 4, 4), Rect(0, 100, huge, 4)};
    for (const Rect& r : farRects) {
        s.renderer.fillRect(AffineTransform::identity(), r, white);
        TexturedQuad q = wholeQuad(tex);
        q.quad = r;
        s.renderer.drawQuad(AffineTransform::identity(), q);
    }
    // Texture rectangles a hostile sheet could give: all but the last lie outside the texture,
    // and the part of the last one inside it shrinks to far less than a pixel.
    const Rect texRects[] = {Rect(huge, huge, 4, 4), Rect(-huge, -huge, 4, 4),
                             Rect(far, 0, huge, huge), Rect(0, 0, huge, huge)};
    for (const Rect& r : texRects) {
        TexturedQuad q = wholeQuad(tex);
        q.textureRect = r;
        s.renderer.drawQuad(AffineTransform::identity(), q);
    }
    // A NaN scissor lets nothing through.
    const Rect nanScissors[] = {Rect(nan, 0, 8, 8), Rect(0, 0, 8, nan)};
    for (const Rect& scissor : nanScissors) {
        s.renderer.enableScissor(scissor);
        s.renderer.fillRect(AffineTransform::identity(), Rect(0, 0, 8, 8), white);
        s.renderer.drawQuad(AffineTransform::scaling(2, 2), wholeQuad(tex));
    }
    s.renderer.disableScissor();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.frame.pixel(x, y), kBackdrop) << x << "," << y;
    }

    // A rectangle from -3e38 whose far edge is within range covers the whole frame, and a
    // scissor reaching past the float range clips nothing.
    s.renderer.enableScissor(
        Rect(-huge, -huge, std::numeric_limits<float>::max(), std::numeric_limits<float>::max()));
    s.renderer.fillRect(
        AffineTransform::identity(),
        Rect(-huge, -huge, std::numeric_limits<float>::max(), std::numeric_limits<float>::max()),
        white);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.frame.pixel(x, y), white) << x << "," << y;
    }
}

// Bad quads are reported in the log and skipped.
TEST_F(RendererTest, BadQuadsAreLogged) {
    Scene s(8);
    testing::LogCapture log;
    TexturedQuad none;
    none.quad = Rect(0, 0, 4, 4);
    none.textureRect = Rect(0, 0, 4, 4);
    s.renderer.drawQuad(AffineTransform::identity(), none);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("no texture"), std::string::npos);

    Texture* tex = makeTexture(4, 4, distinctColor);
    TexturedQuad outside = wholeQuad(tex);
    outside.textureRect = Rect(10, 10, 4, 4);
    s.renderer.drawQuad(AffineTransform::identity(), outside);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("outside"), std::string::npos);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.frame.pixel(x, y), kBackdrop);
    }
}

// RGBA4444 textures draw their stored (dithered) colours, read straight from the 4444 pixels.
TEST_F(RendererTest, Rgba4444TextureDrawsQuantisedColours) {
    Scene s(8);
    Texture* tex = makeTexture(
        2, 1,
        [](int x, int) {
            return x == 0 ? Color4B{0x37, 0x80, 0xff, 0xff} : Color4B{0xff, 0x10, 0x00, 0x88};
        },
        PixelFormat::RGBA4444);
    ASSERT_TRUE(tex->pixels8888().empty());
    s.renderer.drawQuad(AffineTransform::translation(0, 7), wholeQuad(tex));
    EXPECT_EQ(s.frame.pixel(0, 0), tex->pixel(0, 0));
    EXPECT_LE(colorDistance(tex->pixel(0, 0), Color4B{0x37, 0x80, 0xff, 0xff}), 16);
    // Second texel: premultiplied, over the backdrop.
    const Color4B p = tex->pixel(1, 0);
    EXPECT_LE(colorDistance(p, Color4B{0x88, 0x09, 0x00, 0x88}), 16) << describe(p);
    const double a = p.a / 255.0;
    Color4B want{static_cast<uint8_t>(std::lround(p.r + kBackdrop.r * (1 - a))),
                 static_cast<uint8_t>(std::lround(p.g + kBackdrop.g * (1 - a))),
                 static_cast<uint8_t>(std::lround(p.b + kBackdrop.b * (1 - a))), 255};
    EXPECT_LE(colorDistance(s.frame.pixel(1, 0), want), 1) << describe(s.frame.pixel(1, 0));
}

// A 4444 texture draws exactly as an 8888 texture holding its widened pixels, on every path
// (copied opaque, composited, scaled by the frame or by its node, turned), so the row loops that
// widen 4444 pixels a vector at a time agree with the texture's own sampling.
TEST_F(RendererTest, Rgba4444DrawsAsItsWidenedPixels) {
    for (bool opaque : {true, false}) {
        Texture* t4 = makeTexture(
            37, 23,
            [&](int x, int y) {
                return Color4B{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11),
                               static_cast<uint8_t>(255 - x * 3),
                               static_cast<uint8_t>(opaque ? 255 : (x * 29 + y * 13) % 256)};
            },
            PixelFormat::RGBA4444);
        std::vector<uint8_t> widened;
        for (uint16_t p : t4->pixels4444()) {
            for (int shift : {12, 8, 4, 0})
                widened.push_back(static_cast<uint8_t>((p >> shift & 15) * 17));
        }
        Texture* t8 = Texture::createFromRgba(widened.data(), 37, 23, PixelFormat::RGBA8888);
        ASSERT_EQ(t4->isOpaque(), opaque);
        auto draw = [](const Texture* tex) {
            FrameBuffer f(90, 90);
            Renderer r(f, Rect(0, 0, 60, 60));  // the frame at 1.5 times the design
            r.clear(kBackdrop);
            TexturedQuad q = wholeQuad(tex);
            r.drawQuad(AffineTransform::translation(2, 3), q);
            r.drawQuad(
                AffineTransform::scaling(1.3f, 0.8f).concat(AffineTransform::translation(5, 30)),
                q);
            r.drawQuad(AffineTransform::rotation(0.6f).concat(AffineTransform::translation(30, 20)),
                       q);
            q.tint = {255, 120, 90};
            r.drawQuad(AffineTransform::translation(20.5f, 35), q);
            FrameBuffer one(80, 80);
            Renderer r1(one, Rect(0, 0, 80, 80));
            r1.clear(kBackdrop);
            r1.drawQuad(AffineTransform::translation(1, 2), wholeQuad(tex));
            q.opacity = 200;
            r1.drawQuad(AffineTransform::translation(30, 40), q);
            auto a = f.readPixels(), b = one.readPixels();
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        EXPECT_EQ(draw(t4), draw(t8)) << (opaque ? "opaque" : "translucent");
    }
}

// Every one of the 65536 RGBA4444 values widens to the premultiplied pixel the texture itself
// reports, whether the row loops copy it (opaque texture) or composite it (onto a transparent
// frame, where source-over leaves the source as it is); a tinted draw matches the 8888 texture
// holding the same widened pixels.
TEST_F(RendererTest, EveryRgba4444ValueWidensExactly) {
    // Channels that are multiples of 17 are stored exactly: pixel (x, y) holds value y * 256 + x.
    auto colorOf = [](int v) {
        return Color4B{
            static_cast<uint8_t>((v >> 12 & 15) * 17), static_cast<uint8_t>((v >> 8 & 15) * 17),
            static_cast<uint8_t>((v >> 4 & 15) * 17), static_cast<uint8_t>((v & 15) * 17)};
    };
    Texture* all = makeTexture(
        256, 256, [&](int x, int y) { return colorOf(y * 256 + x); }, PixelFormat::RGBA4444);
    Texture* opaque = makeTexture(
        256, 16, [&](int x, int y) { return colorOf((y * 256 + x) << 4 | 15); },
        PixelFormat::RGBA4444);
    ASSERT_TRUE(opaque->isOpaque());
    for (const Texture* tex : {all, opaque}) {
        FrameBuffer f(256, 256);
        Renderer r(f, Rect(0, 0, 256, 256));
        r.clear(Color4B{0, 0, 0, 0});
        r.drawQuad(AffineTransform::translation(0, float(256 - tex->height())), wholeQuad(tex));
        int wrong = 0;
        for (int y = 0; y < tex->height(); ++y) {
            for (int x = 0; x < 256; ++x) wrong += f.pixel(x, y) != tex->pixel(x, y);
        }
        EXPECT_EQ(wrong, 0) << (tex == all ? "composited" : "copied");
    }
    std::vector<uint8_t> widened;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const Color4B p = all->pixel(x, y);  // premultiplied: straight again where a > 0
            auto straight = [&](int c) { return p.a ? (c * 255 + p.a / 2) / p.a : 0; };
            widened.insert(widened.end(), {static_cast<uint8_t>(straight(p.r)),
                                           static_cast<uint8_t>(straight(p.g)),
                                           static_cast<uint8_t>(straight(p.b)), p.a});
        }
    }
    Texture* wide = Texture::createFromRgba(widened.data(), 256, 256, PixelFormat::RGBA8888);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(wide->pixel(x, y), all->pixel(x, y)) << x << "," << y;
    }
    auto tinted = [](const Texture* tex) {
        FrameBuffer f(256, 256);
        Renderer r(f, Rect(0, 0, 256, 256));
        r.clear(kBackdrop);
        TexturedQuad q = wholeQuad(tex);
        q.tint = {250, 128, 60};
        q.opacity = 230;
        r.drawQuad(AffineTransform::identity(), q);
        return f.readPixels();
    };
    EXPECT_EQ(tinted(all), tinted(wide));
}

// The same draws give the same frame, bit for bit.
TEST_F(RendererTest, DrawingIsDeterministic) {
    Texture* tex = makeTexture(9, 7, [](int x, int y) {
        return Color4B{static_cast<uint8_t>(x * 28), static_cast<uint8_t>(y * 36), 99,
                       static_cast<uint8_t>(40 + x * 20)};
    });
    auto draw = [&](FrameBuffer& f) {
        Renderer r(f, Rect(0, 0, 64, 64));
        r.clear(kBackdrop);
        TexturedQuad q = wholeQuad(tex);
        q.quad = Rect(0, 0, 30, 20);
        q.tint = {200, 100, 255};
        q.opacity = 180;
        for (int k = 0; k < 10; ++k) {
            r.drawQuad(
                AffineTransform::rotation(k * 0.37f).concat(AffineTransform::translation(30, 30)),
                q);
        }
    };
    FrameBuffer a(48, 48), b(48, 48);
    draw(a);
    draw(b);
    EXPECT_EQ(a.readPixels(), b.readPixels());
}

// A frame through every path (copied, separable, turned, filled; 8888 and 4444; tinted,
// additive), with spans of every length so that each loop's vector and tail steps run.
void drawEveryPath(FrameBuffer& f) {
    Renderer r(f, Rect(0, 0, 64, 64));
    r.clear(kBackdrop);
    for (PixelFormat format : {PixelFormat::RGBA8888, PixelFormat::RGBA4444}) {
        Texture* tex = makeTexture(
            13, 11,
            [](int x, int y) {
                return Color4B{static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 23), 140,
                               static_cast<uint8_t>(x == 0 ? 255 : 30 + x * 17)};
            },
            format);
        for (int k = 0; k < 9; ++k) {
            TexturedQuad q = wholeQuad(tex);
            q.quad = Rect(0, 0, 13 + k * 3, 11 + k);
            q.tint = k % 2 ? Color3B{200, 100, 255} : Color3B{255, 255, 255};
            q.opacity = k % 3 ? 255 : 170;
            q.blend = k % 4 == 3 ? BlendFunc::Additive : BlendFunc::Normal;
            r.drawQuad(AffineTransform::translation(k * 5.0f, k * 6.0f), q);
            r.drawQuad(AffineTransform::translation(k * 4.3f, k * 3.7f), wholeQuad(tex));
            r.drawQuad(
                AffineTransform::rotation(k * 0.41f).concat(AffineTransform::translation(32, 32)),
                q);
        }
    }
    for (int k = 1; k < 12; ++k) {
        r.fillRect(AffineTransform::translation(k * 3.0f, 60.0f - k * 5), Rect(0, 0, k, 4),
                   Color4B{90, 200, 40, static_cast<uint8_t>(k * 20)});
    }
}

// The baseline row loops and the best ones draw the same frame, bit for bit.
TEST_F(RendererTest, BaselineAndBestRowLoopsDrawTheSameFrame) {
    const RowLoops before = Renderer::rowLoops();
    FrameBuffer best(64, 64), baseline(64, 64);
    Renderer::setRowLoops(RowLoops::Best);
    drawEveryPath(best);
    Renderer::setRowLoops(RowLoops::Baseline);
    EXPECT_STREQ(Renderer::rowLoopsName(), "baseline");
    drawEveryPath(baseline);
    Renderer::setRowLoops(before);
    EXPECT_EQ(best.readPixels(), baseline.readPixels());
}

// The row loops start as the environment asks, so that the whole suite can run on either.
TEST_F(RendererTest, RowLoopsFollowTheEnvironment) {
    const char* v = std::getenv("TRELLIS_ROW_LOOPS");
    if (v && std::string(v) == "baseline") {
        EXPECT_EQ(Renderer::rowLoops(), RowLoops::Baseline);
        EXPECT_STREQ(Renderer::rowLoopsName(), "baseline");
    } else {
        EXPECT_EQ(Renderer::rowLoops(), RowLoops::Best);
#if defined(__x86_64__)
        EXPECT_STREQ(Renderer::rowLoopsName(),
                     __builtin_cpu_supports("avx2") ? "avx2" : "baseline");
#endif
    }
}

// The design viewport maps its rectangle onto the whole frame, y up to rows down.
TEST_F(RendererTest, DesignToPixelsMapsViewportToFrame) {
    FrameBuffer frame(720, 1280);
    Renderer r(frame, Rect(24, 0, 720, 1280));
    AffineTransform m = r.designToPixels();
    EXPECT_EQ(m.apply(Vec2(24, 1280)), Vec2(0, 0));
    EXPECT_EQ(m.apply(Vec2(744, 0)), Vec2(720, 1280));
    r.setDesignViewport(Rect(0, 0, 1440, 2560));
    EXPECT_EQ(r.designViewport(), Rect(0, 0, 1440, 2560));
    EXPECT_EQ(r.designToPixels().apply(Vec2(1440, 0)), Vec2(720, 1280));
}

}  // namespace
}  // namespace trellis

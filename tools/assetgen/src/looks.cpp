/*
 * Draws the pictures of the layout in code. drawPicture finds the routine for a picture's look in
 * a table; the routine makes a blank image of the picture's size, reads its parameters and layers
 * shapes from back to front, so the order of the drawing calls decides what covers what. The
 * routines share helpers for palettes, fruits, icons, plates and text, and some call one another
 * to build larger pictures. Sizes are mostly fractions of the picture, with lower limits that keep
 * outlines visible when it is small. Scattered details come from fixed seeds, so the same layout
 * gives the same drawing. Image y grows downwards, while positions given from a picture's centre
 * count y upwards and are flipped on use.
 */
#include "looks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265f;
// The outline colour shared by most shapes, and the default outline of text styles.
const Color kInk = rgb(0x4a2c17);

// The two ends of a vertical body gradient, the lighter one at the top.
struct Pal {
    Color top, bottom;
};

// The table is built on the first call and kept. An unknown name gets "orange", so that entry must
// stay: at() throws if it is missing.
Pal palette(const std::string& name) {
    static const std::map<std::string, Pal> table = {
        {"green", {rgb(0x8fe05a), rgb(0x3c9a2a)}},  {"orange", {rgb(0xffc45a), rgb(0xf0781c)}},
        {"blue", {rgb(0x7cc8ff), rgb(0x2a74d8)}},   {"red", {rgb(0xff8a80), rgb(0xd83434)}},
        {"purple", {rgb(0xc99bff), rgb(0x7a3fd1)}}, {"pink", {rgb(0xffa8d0), rgb(0xe0508f)}},
        {"yellow", {rgb(0xfff27a), rgb(0xf5b800)}}, {"teal", {rgb(0x7ef0dc), rgb(0x1fa394)}},
        {"grey", {rgb(0xe0e0e0), rgb(0x9a9a9a)}},   {"cream", {rgb(0xfff7e0), rgb(0xffe2a6)}},
        {"wood", {rgb(0xd9a066), rgb(0x9c6233)}},   {"navy", {rgb(0x4a5fa8), rgb(0x26336b)}},
        {"rose", {rgb(0xffe4ec), rgb(0xffb8cc)}},   {"sky", {rgb(0xe6f7ff), rgb(0xb3e1ff)}},
    };
    auto it = table.find(name);
    return it == table.end() ? table.at("orange") : it->second;
}

// Smooth union of two distance fields (k = blend radius in pixels).
Sdf smoothUnite(Sdf a, Sdf b, float k) {
    return [=](float x, float y) {
        float da = a(x, y), db = b(x, y);
        // h is the weight of a: 1 where a is nearer by k or more, 0 where b is, and between them
        // near the join. The last term then pulls the edge outwards. With k = 10 and both
        // distances 0, h is 0.5 and the result is -2.5, so the crease is filled by a quarter of k.
        // k must not be zero, as it divides.
        float h = std::clamp(0.5f + 0.5f * (db - da) / k, 0.0f, 1.0f);
        return db + (da - db) * h - k * h * (1 - h);
    };
}

// Inside below the horizontal line y = y0 (image y grows downwards).
Sdf below(float y0) {
    return [=](float, float y) { return y0 - y; };
}

// Gives a fully saturated colour for a position on the colour circle. Only the fraction of h
// counts, so -0.25 equals 0.75 and the circle closes without a seam: 0 and 1 are both red, 1/3 is
// green and 2/3 is blue.
Color hue(float h) {
    h = h - std::floor(h);
    float r = std::clamp(std::fabs(h * 6 - 3) - 1, 0.0f, 1.0f);
    float g = std::clamp(2 - std::fabs(h * 6 - 2), 0.0f, 1.0f);
    float b = std::clamp(2 - std::fabs(h * 6 - 4), 0.0f, 1.0f);
    return {r, g, b, 1};
}

TextStyle style(int size, Color top = rgb(0xffffff), Color bottom = rgb(0xfff1c4),
                float outline = 3, Color outlineColor = kInk, float shadow = 0) {
    TextStyle s;
    s.size = size;
    s.top = top;
    s.bottom = bottom;
    // An outline width of 0 also gets a fully transparent colour, so the text is left with no
    // outline tint at all.
    s.outline = outline > 0 ? outlineColor : Color{0, 0, 0, 0};
    s.outlineWidth = outline;
    s.shadow = shadow;
    return s;
}

// ---- fruits ----------------------------------------------------------------------------

void leaf(Image& img, float x, float y, float r, float angle) {
    // The direction is counted clockwise from straight up: angle 0 gives (0, -r) and 90 gives (r,
    // 0), because image y grows downwards. A small circle at (x, y) is the foot of the leaf, and
    // the ellipse's centre lies half of r away in that direction.
    float dx = std::sin(angle * kPi / 180) * r, dy = -std::cos(angle * kPi / 180) * r;
    Sdf s = smoothUnite(circle(x, y, r * 0.15f),
                        ellipse(x + dx * 0.5f, y + dy * 0.5f, r * 0.32f + std::fabs(dy) * 0.2f,
                                r * 0.32f + std::fabs(dx) * 0.2f),
                        r * 0.1f);
    cartoon(img, s, rgb(0x9be35b), rgb(0x3f9b2b), std::max(1.5f, r * 0.06f), kInk);
}

// Scatters n small ovals inside a circle of radius r. The seed fixes the pattern, so a fruit of a
// given size looks the same wherever it is drawn.
void seeds(Image& img, float cx, float cy, float r, Color c, int n, uint32_t seed) {
    uint32_t st = seed;
    for (int i = 0; i < n; ++i) {
        // A linear congruential step; the unsigned product wraps at 32 bits by definition. The
        // upper 24 bits are used, as the low bits of such a generator repeat quickly, and dividing
        // by 2^24 gives a value from 0 to just under 1.
        st = st * 1664525u + 1013904223u;
        float a = static_cast<float>(st >> 8) / 16777216.0f * 2 * kPi;
        st = st * 1664525u + 1013904223u;
        // The square root spreads the seeds evenly over the area. A quarter of the values lie
        // below 0.25 and land within half the radius, which is a quarter of the circle; without
        // the root they would crowd the middle.
        float d = std::sqrt(static_cast<float>(st >> 8) / 16777216.0f) * r;
        fillShape(
            img,
            ellipse(cx + std::cos(a) * d, cy + std::sin(a) * d, r * 0.07f + 0.6f, r * 0.1f + 0.8f),
            solid(c));
    }
}

// Draws fruit kind 0 to 11 filling a circle of radius r around (cx, cy).
void drawFruit(Image& img, int kind, float cx, float cy, float r) {
    // The outline scales with the fruit but keeps at least 2 pixels: r = 100 gives 8, while r = 21
    // would give 1.7 and is raised to 2.
    float ol = std::max(2.0f, r * 0.08f);
    // A kind without a case of its own, 11 included, is drawn as the coconut.
    switch (kind) {
        case 0: {  // strawberry: a heart pointing down
            Sdf s = smoothUnite(unite(circle(cx - 0.42f * r, cy - 0.2f * r, 0.55f * r),
                                      circle(cx + 0.42f * r, cy - 0.2f * r, 0.55f * r)),
                                polygon({cx - 0.93f * r, cy - 0.05f * r, cx + 0.93f * r,
                                         cy - 0.05f * r, cx, cy + 0.92f * r}),
                                0.12f * r);
            cartoon(img, s, rgb(0xff6b6b), rgb(0xc4162e), ol, kInk);
            seeds(img, cx, cy + 0.05f * r, 0.55f * r, rgb(0xffe9a0), 9, 7);
            // The leafy star is drawn after the body and the seeds so that it covers the dip
            // between the two lobes.
            Sdf calyx = star(cx, cy - 0.7f * r, 0.36f * r, 0.14f * r, 5);
            cartoon(img, calyx, rgb(0x9be35b), rgb(0x3f9b2b), ol * 0.7f, kInk);
            break;
        }
        case 1: {  // orange: a round ball with a leaf
            cartoon(img, circle(cx, cy + 0.05f * r, 0.86f * r), rgb(0xffc060), rgb(0xf06a00), ol,
                    kInk);
            seeds(img, cx, cy + 0.1f * r, 0.6f * r, rgb(0xffd9a0, 0.7f), 7, 11);
            leaf(img, cx + 0.12f * r, cy - 0.78f * r, 0.42f * r, 50);
            break;
        }
        case 2: {  // lemon: a wide oval with pointed ends
            Sdf s = smoothUnite(ellipse(cx, cy, 0.82f * r, 0.62f * r),
                                unite(circle(cx - 0.84f * r, cy + 0.06f * r, 0.14f * r),
                                      circle(cx + 0.84f * r, cy - 0.06f * r, 0.14f * r)),
                                0.2f * r);
            cartoon(img, s, rgb(0xfff59d), rgb(0xf2c200), ol, kInk);
            seeds(img, cx, cy, 0.5f * r, rgb(0xfffde0, 0.8f), 6, 13);
            break;
        }
        case 3: {  // grapes: a triangle of berries
            const float pts[6][2] = {{-0.52f, -0.42f}, {0.0f, -0.46f}, {0.52f, -0.42f},
                                     {-0.27f, 0.05f},  {0.27f, 0.05f}, {0.0f, 0.52f}};
            // The berries are joined into one shape first, so the ink runs around the whole bunch
            // rather than around each berry. The berries are then painted one by one on top, and
            // later ones overlap earlier ones.
            Sdf all = circle(cx + pts[0][0] * r, cy + pts[0][1] * r, 0.31f * r);
            for (int i = 1; i < 6; ++i)
                all = unite(all, circle(cx + pts[i][0] * r, cy + pts[i][1] * r, 0.31f * r));
            fillShape(img, grow(all, ol), solid(kInk));
            for (int i = 0; i < 6; ++i) {
                float x = cx + pts[i][0] * r, y = cy + pts[i][1] * r;
                // The gradient runs from the top to the bottom of this berry alone, which makes
                // each look like a ball instead of shading the bunch as a whole.
                fillShape(img, circle(x, y, 0.3f * r),
                          vgradient(rgb(0xd4a5ff), rgb(0x6a1bb3), y - 0.3f * r, y + 0.3f * r));
                fillShape(img, circle(x - 0.1f * r, y - 0.1f * r, 0.08f * r),
                          solid(rgb(0xffffff, 0.6f)));
            }
            leaf(img, cx + 0.1f * r, cy - 0.8f * r, 0.32f * r, 70);
            break;
        }
        case 4: {  // pear: a small top bulb on a big bottom bulb
            // The wide blend of 0.35 r fills the waist between the two bulbs; a plain union would
            // leave a sharp crease there.
            Sdf s = smoothUnite(circle(cx, cy + 0.3f * r, 0.6f * r),
                                circle(cx, cy - 0.38f * r, 0.36f * r), 0.35f * r);
            cartoon(img, s, rgb(0xc8f07a), rgb(0x5aa62a), ol, kInk);
            fillShape(img,
                      segment(cx, cy - 0.72f * r, cx + 0.1f * r, cy - 0.95f * r, 0.06f * r + 1),
                      solid(rgb(0x7a4a22)));
            leaf(img, cx + 0.2f * r, cy - 0.82f * r, 0.3f * r, 80);
            break;
        }
        case 5: {  // star fruit: a rounded five-point star
            Sdf s = grow(star(cx, cy + 0.05f * r, 0.8f * r, 0.42f * r, 5), 0.1f * r);
            cartoon(img, s, rgb(0x8fd8ff), rgb(0x1565c0), ol, kInk);
            fillShape(img, circle(cx, cy + 0.05f * r, 0.12f * r), solid(rgb(0xe3f4ff, 0.9f)));
            break;
        }
        case 6: {  // watermelon slice: a wedge pointing down, rind along its curved top
            float tipY = cy + 0.9f * r;
            Sdf wedge =
                polygon({cx - 0.95f * r, cy - 0.75f * r, cx + 0.95f * r, cy - 0.75f * r, cx, tipY});
            // A circle around the tip turns the wedge's flat top into an arc. The flat top lies
            // 1.65 r above the tip, beyond the circle's 1.55 r, so none of it remains. The flesh
            // below uses 1.36 r, which leaves a rind 0.19 r thick.
            Sdf rind = intersect(wedge, circle(cx, tipY, 1.55f * r));
            fillShape(img, grow(rind, ol), solid(kInk));
            fillShape(img, rind, solid(rgb(0x43a82b)));
            Sdf flesh = intersect(grow(wedge, -0.02f * r), circle(cx, tipY, 1.36f * r));
            fillShape(img, flesh, vgradient(rgb(0xff8fc0), rgb(0xe0306f), cy - 0.5f * r, tipY));
            const float pips[5][2] = {
                {-0.35f, -0.25f}, {0, -0.3f}, {0.35f, -0.25f}, {-0.15f, 0.1f}, {0.15f, 0.1f}};
            for (const auto& pp : pips) {
                fillShape(
                    img,
                    ellipse(cx + pp[0] * r, cy + pp[1] * r, 0.05f * r + 0.5f, 0.09f * r + 0.5f),
                    solid(rgb(0x2b1a10)));
            }
            break;
        }
        case 7: {  // cherries
            // Both stalks start from the same point at the top, where the leaf goes later. They
            // are drawn before the cherries so that the fruit covers their lower ends.
            fillShape(
                img,
                segment(cx - 0.4f * r, cy + 0.2f * r, cx + 0.1f * r, cy - 0.8f * r, 0.05f * r + 1),
                solid(rgb(0x5a8a2a)));
            fillShape(
                img,
                segment(cx + 0.42f * r, cy + 0.3f * r, cx + 0.1f * r, cy - 0.8f * r, 0.05f * r + 1),
                solid(rgb(0x5a8a2a)));
            cartoon(img, circle(cx - 0.42f * r, cy + 0.4f * r, 0.42f * r), rgb(0xff6b6b),
                    rgb(0xa8102a), ol, kInk);
            cartoon(img, circle(cx + 0.42f * r, cy + 0.48f * r, 0.4f * r), rgb(0xff6b6b),
                    rgb(0xa8102a), ol, kInk);
            leaf(img, cx + 0.1f * r, cy - 0.8f * r, 0.3f * r, 110);
            break;
        }
        case 8: {  // kiwi: a green slice with a ring of seeds
            cartoon(img, circle(cx, cy, 0.86f * r), rgb(0xa0743a), rgb(0x6b4a22), ol, kInk);
            fillShape(img, circle(cx, cy, 0.74f * r),
                      radial(rgb(0xd8f5a0), rgb(0x6cbf2a), cx, cy, 0.74f * r));
            // Twelve seeds, 30 degrees apart, at 0.4 r: between the pale core (0.18 r) and the
            // edge of the flesh (0.74 r).
            for (int i = 0; i < 12; ++i) {
                float a = i * kPi / 6;
                fillShape(img,
                          circle(cx + std::cos(a) * 0.4f * r, cy + std::sin(a) * 0.4f * r,
                                 0.05f * r + 0.5f),
                          solid(rgb(0x2b1a10)));
            }
            fillShape(img, circle(cx, cy, 0.18f * r), solid(rgb(0xf5ffe0)));
            break;
        }
        case 9: {  // apple with a notch
            // The notch is cut after the two halves have been blended, so its edge stays crisp.
            // The stalk is drawn last and rises out of it.
            Sdf s = subtract(smoothUnite(circle(cx - 0.3f * r, cy + 0.1f * r, 0.6f * r),
                                         circle(cx + 0.3f * r, cy + 0.1f * r, 0.6f * r), 0.2f * r),
                             circle(cx, cy - 0.72f * r, 0.18f * r));
            cartoon(img, s, rgb(0xb7f05a), rgb(0x4e9a1e), ol, kInk);
            fillShape(img, segment(cx, cy - 0.5f * r, cx + 0.05f * r, cy - 0.9f * r, 0.06f * r + 1),
                      solid(rgb(0x7a4a22)));
            break;
        }
        case 10: {  // banana: a crescent
            // The crescent is what a second circle, shifted right and up, leaves of the first. The
            // centres are about 0.39 r apart, so the thickest part, at the lower left, measures
            // 0.95 + 0.39 - 0.9 = 0.44 r.
            Sdf s = subtract(circle(cx + 0.2f * r, cy - 0.25f * r, 0.95f * r),
                             circle(cx + 0.45f * r, cy - 0.55f * r, 0.9f * r));
            cartoon(img, grow(s, 0.04f * r), rgb(0xfff176), rgb(0xf0b400), ol, kInk);
            break;
        }
        default: {  // coconut
            cartoon(img, circle(cx, cy, 0.84f * r), rgb(0xb07a48), rgb(0x5e3a1c), ol, kInk);
            // Three dark spots, 120 degrees apart. The first angle is -90 degrees, which is
            // straight up with y growing downwards.
            for (int i = 0; i < 3; ++i) {
                float a = -kPi / 2 + i * 2 * kPi / 3;
                fillShape(img,
                          circle(cx + std::cos(a) * 0.25f * r,
                                 cy - 0.15f * r + std::sin(a) * 0.25f * r, 0.09f * r),
                          solid(rgb(0x2b1a10)));
            }
            break;
        }
    }
}

// ---- icons ------------------------------------------------------------------------------

Sdf heartShape(float cx, float cy, float r) {
    // Two round lobes and a triangle pointing down, blended so that no crease shows where they
    // meet. The heart icon and the broken halves both use it, so a change here alters both.
    return smoothUnite(unite(circle(cx - 0.45f * r, cy - 0.25f * r, 0.52f * r),
                             circle(cx + 0.45f * r, cy - 0.25f * r, 0.52f * r)),
                       polygon({cx - 0.92f * r, cy - 0.05f * r, cx + 0.92f * r, cy - 0.05f * r, cx,
                                cy + 0.9f * r}),
                       0.1f * r);
}

void drawCoin(Image& img, float cx, float cy, float r) {
    float ol = std::max(1.5f, r * 0.1f);
    cartoon(img, circle(cx, cy, r * 0.9f), rgb(0xfff08a), rgb(0xe8a000), ol, kInk);
    // A ring made by taking a smaller disc out of a larger one: it runs from 0.56 r to 0.66 r,
    // inside the coin's rim.
    fillShape(img, subtract(circle(cx, cy, r * 0.66f), circle(cx, cy, r * 0.56f)),
              solid(rgb(0xc07800, 0.8f)));
    fillShape(img, star(cx, cy, r * 0.42f, r * 0.18f, 5), solid(rgb(0xffffff, 0.85f)));
}

void drawGem(Image& img, float cx, float cy, float r) {
    float ol = std::max(1.5f, r * 0.1f);
    std::vector<float> outline = {cx - 0.85f * r, cy - 0.3f * r,  cx - 0.45f * r,
                                  cy - 0.75f * r, cx + 0.45f * r, cy - 0.75f * r,
                                  cx + 0.85f * r, cy - 0.3f * r,  cx,
                                  cy + 0.85f * r};
    cartoon(img, polygon(outline), rgb(0x9ff3ff), rgb(0x1a8fd6), ol, kInk);
    // The facets are translucent white laid over the finished body, so the blue gradient shows
    // through. The smaller, brighter one comes last as the glint.
    fillShape(
        img,
        polygon({cx - 0.45f * r, cy - 0.3f * r, cx + 0.45f * r, cy - 0.3f * r, cx, cy + 0.7f * r}),
        solid(rgb(0xffffff, 0.3f)));
    fillShape(img,
              polygon({cx - 0.3f * r, cy - 0.66f * r, cx + 0.1f * r, cy - 0.66f * r, cx - 0.1f * r,
                       cy - 0.36f * r}),
              solid(rgb(0xffffff, 0.7f)));
}

// The star's centre is moved down by 0.06 r because a five-point star reaches further up than
// down: its lower points end at only about 0.81 of the outer radius. Lit and unlit stars share one
// shape and outline width and differ in colour alone, so one can stand in for the other.
void drawStar(Image& img, float cx, float cy, float r, bool lit) {
    Sdf s = grow(star(cx, cy + 0.06f * r, 0.88f * r, 0.42f * r, 5), 0.06f * r);
    if (lit) {
        cartoon(img, s, rgb(0xfff59d), rgb(0xf5a300), std::max(1.5f, r * 0.09f), kInk);
    } else {
        cartoon(img, s, rgb(0x8c7f73), rgb(0x5c5048), std::max(1.5f, r * 0.09f), rgb(0x2e2018));
    }
}

// Here s is the full size of the icon, not a radius as in the coin, gem and star.
void drawLock(Image& img, float cx, float cy, float s) {
    float ol = std::max(1.5f, s * 0.06f);
    Sdf shackle = subtract(roundRect(cx, cy - 0.18f * s, 0.3f * s, 0.3f * s, 0.3f * s),
                           roundRect(cx, cy - 0.18f * s, 0.17f * s, 0.2f * s, 0.17f * s));
    // The added shape is negative above the line y = cy + 0.05 s, so only the upper part of the
    // loop is kept as an arch. The body, drawn next, begins at cy - 0.06 s and therefore hides the
    // cut ends of both legs.
    shackle = intersect(shackle, [=](float, float y) { return y - (cy + 0.05f * s); });
    cartoon(img, shackle, rgb(0xe0e0e0), rgb(0x8a8a8a), ol, kInk);
    cartoon(img, roundRect(cx, cy + 0.22f * s, 0.42f * s, 0.28f * s, 0.08f * s), rgb(0xffd54f),
            rgb(0xe09000), ol, kInk);
    fillShape(img,
              unite(circle(cx, cy + 0.17f * s, 0.07f * s),
                    roundRect(cx, cy + 0.28f * s, 0.03f * s, 0.09f * s, 0.02f * s)),
              solid(kInk));
}

// Draws a named icon centred at (cx, cy) in a square of side s. A name that is not in the chain,
// the empty one included, draws nothing and reports nothing, so callers may pass an absent icon.
void drawIcon(Image& img, const std::string& icon, float cx, float cy, float s,
              const LookContext& ctx) {
    float r = s / 2, ol = std::max(1.5f, s * 0.05f);
    if (icon == "heart") {
        cartoon(img, heartShape(cx, cy + 0.04f * s, r * 0.95f), rgb(0xff8a8a), rgb(0xd81b3c), ol,
                kInk);
    } else if (icon == "cross") {
        Sdf bars = unite(roundRect(cx, cy, 0.5f * r, 0.15f * r, 0.05f * r),
                         roundRect(cx, cy, 0.15f * r, 0.5f * r, 0.05f * r));
        // Puts an arrowhead on each arm. (ux, uy) points along the arm and (-uy, ux) across it.
        // For i = 0 the tip is at 0.9 r to the right and the base at 0.48 r, 0.32 r to either side
        // of the axis. Everything is joined before drawing, so there is one common outline.
        for (int i = 0; i < 4; ++i) {
            float a = i * kPi / 2, ux = std::cos(a), uy = std::sin(a);
            float tx = cx + ux * 0.9f * r, ty = cy + uy * 0.9f * r;
            float bx = cx + ux * 0.48f * r, by = cy + uy * 0.48f * r;
            bars = unite(bars, polygon({tx, ty, bx - uy * 0.32f * r, by + ux * 0.32f * r,
                                        bx + uy * 0.32f * r, by - ux * 0.32f * r}));
        }
        cartoon(img, bars, rgb(0xffd36b), rgb(0xf0701c), ol, kInk);
    } else if (icon == "colour") {
        fillShape(img, circle(cx, cy, 0.8f * r + ol), solid(kInk));
        fillShape(img, circle(cx, cy, 0.8f * r), [=](float x, float y) {
            // Maps the angle from -pi..pi to 0..1, one full turn of hue; the two ends meet at the
            // left in the same red. The white share falls from 0.6 at the centre to 0 at the rim.
            float a = std::atan2(y - cy, x - cx) / (2 * kPi) + 0.5f;
            return mix(hue(a), rgb(0xffffff),
                       std::clamp(1 - std::hypot(x - cx, y - cy) / (0.8f * r), 0.0f, 1.0f) * 0.6f);
        });
        fillShape(img, ellipse(cx - 0.25f * r, cy - 0.35f * r, 0.25f * r, 0.14f * r),
                  solid(rgb(0xffffff, 0.6f)));
    } else if (icon == "bomb") {
        // The fuse goes first so that the shell and the cap, drawn over it, hide its lower end.
        // The spark at its tip is a yellow star on top of a larger orange one.
        fillShape(
            img,
            segment(cx + 0.35f * r, cy - 0.45f * r, cx + 0.6f * r, cy - 0.8f * r, 0.07f * r + 1),
            solid(rgb(0x8a6a4a)));
        cartoon(img, circle(cx - 0.08f * r, cy + 0.12f * r, 0.68f * r), rgb(0x6a6f86),
                rgb(0x1f2233), ol, rgb(0x111111));
        cartoon(img, roundRect(cx + 0.3f * r, cy - 0.42f * r, 0.16f * r, 0.12f * r, 0.04f * r),
                rgb(0x9aa0b5), rgb(0x50556a), ol * 0.7f, rgb(0x111111));
        fillShape(img, star(cx + 0.66f * r, cy - 0.84f * r, 0.3f * r, 0.12f * r, 6),
                  solid(rgb(0xffb300)));
        fillShape(img, star(cx + 0.66f * r, cy - 0.84f * r, 0.16f * r, 0.07f * r, 6),
                  solid(rgb(0xfff59d)));
    } else if (icon == "upgrade") {
        Sdf arrow =
            polygon({cx, cy - 0.85f * r, cx + 0.7f * r, cy - 0.05f * r, cx + 0.3f * r,
                     cy - 0.05f * r, cx + 0.3f * r, cy + 0.8f * r, cx - 0.3f * r, cy + 0.8f * r,
                     cx - 0.3f * r, cy - 0.05f * r, cx - 0.7f * r, cy - 0.05f * r});
        cartoon(img, arrow, rgb(0xa8f07a), rgb(0x2e9a2a), ol, kInk);
        fillShape(img, star(cx, cy + 0.3f * r, 0.22f * r, 0.1f * r, 5), solid(rgb(0xfff59d)));
    } else if (icon == "double") {
        drawText(img, ctx.bold, "x2",
                 style(static_cast<int>(s * 0.62f), rgb(0xfff59d), rgb(0xf5a300),
                       std::max(2.0f, s * 0.06f)),
                 cx, cy);
    } else if (icon == "shuffle") {
        // The gaps must be cut before the arrowheads are joined on, because the heads overlap the
        // gaps and would be sliced off by a later cut. The second gap and the second head are the
        // first ones turned by half a circle around the centre.
        Sdf ring = subtract(circle(cx, cy, 0.7f * r), circle(cx, cy, 0.42f * r));
        ring = subtract(ring, polygon({cx - 0.1f * r, cy - 0.9f * r, cx + 0.35f * r, cy - 0.9f * r,
                                       cx + 0.05f * r, cy}));
        ring = subtract(ring, polygon({cx + 0.1f * r, cy + 0.9f * r, cx - 0.35f * r, cy + 0.9f * r,
                                       cx - 0.05f * r, cy}));
        ring = unite(ring, polygon({cx - 0.1f * r, cy - 0.95f * r, cx - 0.1f * r, cy - 0.17f * r,
                                    cx + 0.3f * r, cy - 0.56f * r}));
        ring = unite(ring, polygon({cx + 0.1f * r, cy + 0.95f * r, cx + 0.1f * r, cy + 0.17f * r,
                                    cx - 0.3f * r, cy + 0.56f * r}));
        cartoon(img, ring, rgb(0x8fd8ff), rgb(0x1e6fd9), ol, kInk);
    } else if (icon == "coin") {
        drawCoin(img, cx, cy, r);
    } else if (icon == "gem") {
        drawGem(img, cx, cy, r);
    } else if (icon == "star") {
        drawStar(img, cx, cy, r, true);
    } else if (icon == "lock") {
        drawLock(img, cx, cy, s);
    } else if (icon == "pause") {
        // Several white symbols follow this pattern: the shape grown by ol is filled with ink,
        // then the shape itself with white on top, which leaves an even dark edge of width ol.
        Sdf bars = unite(roundRect(cx - 0.25f * r, cy, 0.13f * r, 0.45f * r, 0.06f * r),
                         roundRect(cx + 0.25f * r, cy, 0.13f * r, 0.45f * r, 0.06f * r));
        fillShape(img, grow(bars, ol), solid(kInk));
        fillShape(img, bars, solid(rgb(0xffffff)));
    } else if (icon == "sound") {
        Sdf spk = unite(roundRect(cx - 0.38f * r, cy, 0.14f * r, 0.18f * r, 0.03f * r),
                        polygon({cx - 0.3f * r, cy - 0.18f * r, cx + 0.05f * r, cy - 0.48f * r,
                                 cx + 0.05f * r, cy + 0.48f * r, cx - 0.3f * r, cy + 0.18f * r}));
        // Each sound wave is a ring limited to the part right of a vertical line: cx + 0.18 r - x
        // is negative only where x lies beyond it. Speaker and waves are joined before the ink is
        // laid, so no outline crosses another part.
        Sdf waves = unite(intersect(subtract(circle(cx + 0.05f * r, cy, 0.38f * r),
                                             circle(cx + 0.05f * r, cy, 0.28f * r)),
                                    [=](float x, float) { return cx + 0.18f * r - x; }),
                          intersect(subtract(circle(cx + 0.05f * r, cy, 0.6f * r),
                                             circle(cx + 0.05f * r, cy, 0.5f * r)),
                                    [=](float x, float) { return cx + 0.2f * r - x; }));
        Sdf all = unite(spk, waves);
        fillShape(img, grow(all, ol), solid(kInk));
        fillShape(img, all, solid(rgb(0xffffff)));
    } else if (icon == "mute") {
        // Only the diagonal bar is drawn, without a speaker, so that it can lie over a picture
        // that already shows one.
        Sdf bar = segment(cx - 0.6f * r, cy + 0.6f * r, cx + 0.6f * r, cy - 0.6f * r, 0.11f * r);
        fillShape(img, grow(bar, ol), solid(kInk));
        fillShape(img, bar, solid(rgb(0xff3b3b)));
    } else if (icon == "share") {
        Sdf lines = unite(segment(cx - 0.35f * r, cy, cx + 0.35f * r, cy - 0.38f * r, 0.06f * r),
                          segment(cx - 0.35f * r, cy, cx + 0.35f * r, cy + 0.38f * r, 0.06f * r));
        Sdf dots = unite(circle(cx - 0.35f * r, cy, 0.17f * r),
                         unite(circle(cx + 0.35f * r, cy - 0.38f * r, 0.17f * r),
                               circle(cx + 0.35f * r, cy + 0.38f * r, 0.17f * r)));
        Sdf all = unite(lines, dots);
        fillShape(img, grow(all, ol), solid(kInk));
        fillShape(img, all, solid(rgb(0xffffff)));
    } else if (icon == "home") {
        Sdf house = unite(polygon({cx, cy - 0.55f * r, cx + 0.55f * r, cy - 0.05f * r,
                                   cx - 0.55f * r, cy - 0.05f * r}),
                          roundRect(cx, cy + 0.22f * r, 0.36f * r, 0.3f * r, 0.04f * r));
        // The doorway is 0.2 r wide, and the ink grows into it by ol from both sides. ol is
        // normally 0.05 s, which equals 0.1 r, so the opening closes and the door shows dark.
        house = subtract(house, roundRect(cx, cy + 0.32f * r, 0.1f * r, 0.2f * r, 0.03f * r));
        fillShape(img, grow(house, ol), solid(kInk));
        fillShape(img, house, solid(rgb(0xffffff)));
    } else if (icon == "more") {
        // Four equal rounded squares, joined one at a time into a two by two block.
        Sdf q = roundRect(cx - 0.24f * r, cy - 0.24f * r, 0.17f * r, 0.17f * r, 0.05f * r);
        q = unite(q, roundRect(cx + 0.24f * r, cy - 0.24f * r, 0.17f * r, 0.17f * r, 0.05f * r));
        q = unite(q, roundRect(cx - 0.24f * r, cy + 0.24f * r, 0.17f * r, 0.17f * r, 0.05f * r));
        q = unite(q, roundRect(cx + 0.24f * r, cy + 0.24f * r, 0.17f * r, 0.17f * r, 0.05f * r));
        fillShape(img, grow(q, ol), solid(kInk));
        fillShape(img, q, solid(rgb(0xffffff)));
    } else if (icon == "help") {
        drawText(img, ctx.bold, "?",
                 style(static_cast<int>(s * 0.7f), rgb(0xffffff), rgb(0xffffff), ol), cx, cy);
    } else if (icon == "close") {
        Sdf x = unite(
            segment(cx - 0.38f * r, cy - 0.38f * r, cx + 0.38f * r, cy + 0.38f * r, 0.12f * r),
            segment(cx - 0.38f * r, cy + 0.38f * r, cx + 0.38f * r, cy - 0.38f * r, 0.12f * r));
        fillShape(img, grow(x, ol), solid(kInk));
        fillShape(img, x, solid(rgb(0xffffff)));
    } else if (icon == "clock") {
        // A blank dial without hands: a white face, then a red band from 0.72 r to 0.85 r painted
        // over its rim.
        cartoon(img, circle(cx, cy, 0.85f * r), rgb(0xffffff), rgb(0xe8e8e8), ol * 1.5f, kInk);
        fillShape(img, subtract(circle(cx, cy, 0.85f * r), circle(cx, cy, 0.72f * r)),
                  solid(rgb(0xff6b6b)));
    }
}

// ---- shared furniture ----------------------------------------------------------------------

void pill(Image& img, const Pal& pal, float radiusFrac = 0.5f) {
    // Fills the whole image with a glossy button body. The margin m leaves room for the outline
    // and one more pixel for its soft edge: a height of 100 gives ol = 4.5 and m = 5.5. A
    // radiusFrac of 0.5 makes the corner radius half the body's height, so the ends are fully
    // round; 0 gives square corners.
    float w = static_cast<float>(img.width()), h = static_cast<float>(img.height());
    float ol = std::max(2.0f, h * 0.045f);
    float m = ol + 1;
    Sdf body = roundRect(w / 2, h / 2, w / 2 - m, h / 2 - m, (h / 2 - m) * radiusFrac * 2);
    // A darker lip under the body gives the button its depth.
    fillShape(img,
              grow(roundRect(w / 2, h / 2 + h * 0.04f, w / 2 - m, h / 2 - m - h * 0.04f,
                             (h / 2 - m) * radiusFrac * 2),
                   ol),
              solid(kInk));
    fillShape(img, grow(body, ol), solid(kInk));
    fillShape(img, body, vgradient(shade(pal.top, 0.1f), pal.bottom, m, h - m));
    // The gloss is a band near the top, limited to the body shrunk by ol so that it cannot spill
    // onto the outline.
    fillShape(img,
              intersect(grow(body, -ol),
                        roundRect(w / 2, m + h * 0.2f, w / 2 - m - ol * 2, h * 0.16f, h * 0.16f)),
              solid(rgb(0xffffff, 0.35f)));
}

// Declared ahead because lookPanel draws plates and captions into itself, and both routines are
// defined further down.
Image lookPlate(const Picture& p, const LookContext& ctx);
Image lookCaptions(const Picture& p, const LookContext& ctx);

Image lookButton(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    pill(img, palette(paramStr(p.params, "color", "green")), paramNum(p.params, "round", 0.5f));
    float h = static_cast<float>(p.height), w = static_cast<float>(p.width);
    std::string icon = paramStr(p.params, "icon", "");
    std::string text = paramStr(p.params, "text", "");
    float iconAt = paramNum(p.params, "iconx", -1);  // icon centre as a fraction of the width
    float textAt = paramNum(p.params, "textx", 0.5f);
    if (!icon.empty()) {
        // An explicit iconx wins. Otherwise an icon alone is centred, and an icon with text moves
        // to the left end, 0.55 of the height from the edge.
        float ix = iconAt >= 0 ? iconAt * w : (text.empty() ? w / 2 : h * 0.55f);
        drawIcon(img, icon, ix, h / 2, h * 0.62f, ctx);
        // Centres the text in the space right of the icon, replacing any textx. For 300 x 100 that
        // space runs from 95 to 300, so the text's centre is at 197.5. With an explicit iconx,
        // textx is kept as given.
        if (iconAt < 0 && !text.empty()) textAt = (h * 0.95f + (w - h * 0.95f) / 2) / w;
    }
    if (!text.empty()) {
        int size = static_cast<int>(paramNum(p.params, "size", h * 0.42f));
        // The width the text may take: for 300 x 100 it is 240 without an icon and 190 with one.
        float room = icon.empty() ? w - h * 0.6f : w - h * 1.1f;
        drawText(img, ctx.bold, text,
                 style(size, rgb(0xffffff), rgb(0xfff3c8), std::max(2.0f, size * 0.09f)),
                 textAt * w, h / 2 - h * 0.02f, 0, static_cast<int>(room));
    }
    return img;
}

Image lookRoundButton(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float s = static_cast<float>(std::min(p.width, p.height));
    float cx = p.width / 2.0f, cy = p.height / 2.0f, ol = std::max(2.0f, s * 0.05f);
    Pal pal = palette(paramStr(p.params, "color", "orange"));
    // An ink disc set 0.03 s lower than the face, which shows below it as a thicker edge.
    fillShape(img, circle(cx, cy + s * 0.03f, s / 2 - ol - 1), solid(kInk));
    cartoon(img, circle(cx, cy, s / 2 - ol - 1 - s * 0.02f), pal.top, pal.bottom, ol, kInk);
    std::string icon = paramStr(p.params, "icon", "");
    // The button drawn so far is thrown away and replaced by a blank image, so a "mute" picture
    // consists of the red bar alone on a transparent ground.
    if (icon == "mute") {
        img = Image(p.width, p.height);
    }
    drawIcon(img, icon, cx, cy, s * 0.62f, ctx);
    return img;
}

// Makes the shape fully transparent (anti-aliased over one pixel at its edge).
void punch(Image& img, const Sdf& shape) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Coverage at the pixel's centre: a distance of -0.5 or less removes the pixel fully,
            // 0.5 or more leaves it alone, and 0 takes half, so an alpha of 255 becomes 128.
            // Painting a transparent colour could not do this, since blending it over a pixel
            // leaves that pixel as it was.
            const float inside = std::clamp(0.5f - shape(x + 0.5f, y + 0.5f), 0.0f, 1.0f);
            if (inside <= 0) continue;
            uint8_t* px = img.at(x, y);
            px[3] = static_cast<uint8_t>(std::lround(px[3] * (1.0f - inside)));
            // Clears the colour as well, so that a removed pixel is identical to one that was
            // never drawn.
            if (px[3] == 0) px[0] = px[1] = px[2] = 0;
        }
    }
}

// Builds up in a fixed order: rim, body, dots, title, plates, captions and finally the window. A
// later step lies over the earlier ones, and the window cuts through all of them.
Image lookPanel(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    Pal pal = palette(paramStr(p.params, "color", "cream"));
    float ol = paramNum(p.params, "border", 6);
    float rad = paramNum(p.params, "radius", 36);
    float alpha = paramNum(p.params, "alpha", 1);
    // The edge colour is written as bare hex digits such as b9763a. std::stoul throws when the
    // text does not start with a hex number.
    Color edge =
        rgb(static_cast<uint32_t>(std::stoul(paramStr(p.params, "edge", "b9763a"), nullptr, 16)),
            alpha);
    Sdf outer = roundRect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, rad);
    // A frame returns early, so title, plates, captions and window do not apply to it. The inner
    // corner radius is the outer one less the border, which keeps the rim equally wide around the
    // corners.
    if (paramNum(p.params, "frame", 0) > 0) {
        // An empty frame: only the rim is drawn.
        fillShape(img,
                  subtract(outer, roundRect(w / 2, h / 2, w / 2 - 1 - ol, h / 2 - 1 - ol,
                                            std::max(1.0f, rad - ol))),
                  solid(edge));
        return img;
    }
    // The edge colour fills the full outer shape and the body is laid over it. With an alpha below
    // 1 the edge colour therefore shows through the body as well.
    fillShape(img, outer, solid(edge));
    Color top = pal.top, bottom = pal.bottom;
    top.a = bottom.a = alpha;
    Sdf inner = roundRect(w / 2, h / 2, w / 2 - 1 - ol, h / 2 - 1 - ol, std::max(2.0f, rad - ol));
    fillShape(img, inner, vgradient(top, bottom, ol, h - ol));
    if (paramNum(p.params, "dots", 0) > 0) {
        // Rows are 40 pixels apart and every second one is shifted by 20. With a border of 6 the
        // first row is at y = 30, where 30 / 40 cuts to 0 and there is no shift; the next is at
        // 70, which gives 1 and a shift of 20. Intersecting with the body trims dots that would
        // stick out at the corners.
        for (float y = ol + 24; y < h - ol - 10; y += 40) {
            for (float x = ol + 24 + (static_cast<int>(y / 40) % 2) * 20; x < w - ol - 10;
                 x += 40) {
                fillShape(img, intersect(circle(x, y, 4), inner),
                          solid(rgb(0xffffff, 0.25f * alpha)));
            }
        }
    }
    std::string title = paramStr(p.params, "title", "");
    if (!title.empty()) {
        // titley counts pixels down from the top edge, unlike the positions of plates, captions
        // and window, which start at the centre with y up.
        drawText(img, ctx.bold, title,
                 style(static_cast<int>(paramNum(p.params, "size", 44)), rgb(0xffffff),
                       rgb(0xffe08a), 4, kInk, 3),
                 w / 2, paramNum(p.params, "titley", 60), 0, static_cast<int>(w - 80));
    }
    // Plates drawn into the panel: "icon,x,y" entries (from the centre, y up), 160 x 44 each.
    std::stringstream plates(paramStr(p.params, "plates", ""));
    std::string entry;
    while (std::getline(plates, entry, ';')) {
        std::stringstream es(entry);
        std::string icon, xs, ys;
        std::getline(es, icon, ',');
        std::getline(es, xs, ',');
        std::getline(es, ys, ',');
        // A picture put together on the spot, with only the fields that lookPlate reads: its size
        // and its parameters.
        Picture plate;
        plate.width = 160;
        plate.height = 44;
        plate.params["icon"] = icon;
        Image pi = lookPlate(plate, ctx);
        // 80 and 22 are half the plate's size and turn its centre into a top-left corner. In a 600
        // x 400 panel the entry "coin,0,50" lands at (220, 128). Both numbers must be given,
        // because std::stof throws on an empty field.
        img.draw(pi, static_cast<int>(w / 2 + std::stof(xs) - 80),
                 static_cast<int>(h / 2 - std::stof(ys) - 22));
    }
    // The captions image has the panel's size, so their shared centre falls on the panel's centre
    // when it is drawn at (0, 0). It reads the same parameters, and "csize" lets the captions
    // differ from the title's "size".
    if (p.params.count("lines")) img.draw(lookCaptions(p, ctx), 0, 0);
    // A see-through window: "x,y,w,h,r" (centre from the panel's centre, y up; full width and
    // height; corner radius), rimmed with the edge colour. Pictures the game stands under the
    // panel show through it.
    std::stringstream window(paramStr(p.params, "window", ""));
    std::vector<float> win;
    for (std::string v; std::getline(window, v, ',');) win.push_back(std::stof(v));
    // Any count other than five numbers means no window. The rim lies outside the hole, as wide as
    // the border. The hole is punched last so that nothing drawn before remains in it.
    if (win.size() == 5) {
        Sdf hole = roundRect(w / 2 + win[0], h / 2 - win[1], win[2] / 2, win[3] / 2, win[4]);
        fillShape(img, subtract(grow(hole, ol), hole), solid(edge));
        punch(img, hole);
    }
    return img;
}

Image lookRibbon(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    Pal pal = palette(paramStr(p.params, "color", "red"));
    // t is the strip at the bottom that the band leaves free, where the tails hang below it.
    float ol = 4, t = h * 0.16f;
    // Folded tails behind the band.
    Sdf tails = unite(polygon({0, t + h * 0.12f, w * 0.16f, t + h * 0.12f, w * 0.16f, h - 2, 0,
                               h - 2, w * 0.06f, (t + h) / 2 + h * 0.06f}),
                      polygon({w, t + h * 0.12f, w * 0.84f, t + h * 0.12f, w * 0.84f, h - 2, w,
                               h - 2, w * 0.94f, (t + h) / 2 + h * 0.06f}));
    // The tails reach the image's sides, so they are shrunk by ol to leave room for their outline.
    // They are darker than the band and drawn first; the band starts at 0.12 of the width and
    // covers their inner ends, which reach to 0.16.
    cartoon(img, grow(tails, -ol), shade(pal.bottom, -0.1f), shade(pal.bottom, -0.3f), ol, kInk);
    Sdf band = roundRect(w / 2, (h - t) / 2 + 1, w * 0.38f, (h - t) / 2 - ol - 2, 10);
    cartoon(img, band, pal.top, pal.bottom, ol, kInk);
    if (paramNum(p.params, "fruits", 0) > 0) {
        drawFruit(img, 0, w * 0.2f, (h - t) / 2, h * 0.3f);
        drawFruit(img, 1, w * 0.8f, (h - t) / 2, h * 0.3f);
    }
    std::string text = paramStr(p.params, "text", "");
    if (!text.empty()) {
        drawText(img, ctx.bold, text,
                 style(static_cast<int>(h * 0.42f), rgb(0xffffff), rgb(0xfff1c4), 3), w / 2,
                 (h - t) / 2, 0, static_cast<int>(w * 0.7f));
    }
    return img;
}

// Text only; "lines" lists "text,x,y,align" entries separated by ';' (x, y from the centre,
// y up; align l, c or r).
Image lookCaptions(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    // "csize" comes first, then "size", then 34, so a panel can set its title and its captions
    // apart.
    int size = static_cast<int>(paramNum(p.params, "csize", paramNum(p.params, "size", 34)));
    Color top =
        rgb(static_cast<uint32_t>(std::stoul(paramStr(p.params, "top", "ffffff"), nullptr, 16)));
    Color bottom =
        rgb(static_cast<uint32_t>(std::stoul(paramStr(p.params, "bottom", "fff1c4"), nullptr, 16)));
    // Wells for numbers the game writes beside a caption: "x,y,w,h" entries (centre from the
    // picture's centre, y up), drawn like the plates' dark body, under the captions.
    std::stringstream wells(paramStr(p.params, "wells", ""));
    for (std::string well; std::getline(wells, well, ';');) {
        std::stringstream ws(well);
        std::vector<float> v;
        for (std::string n; std::getline(ws, n, ',');) v.push_back(std::stof(n));
        // An entry that does not have exactly four numbers is skipped without a message.
        if (v.size() != 4) continue;
        const float cx = p.width / 2.0f + v[0], cy = p.height / 2.0f - v[1];
        const float hw = v[2] / 2, hh = v[3] / 2;
        const float r = hh / 2;  // square enough to hold a line of digits to its corners
        // Two nested fills: the inner one is 3 pixels smaller on each side and its radius is 3
        // less, so the lighter rim has an even width.
        fillShape(img, roundRect(cx, cy, hw - 1, hh - 1, r), solid(rgb(0x2a1a0e, 0.85f)));
        fillShape(img, roundRect(cx, cy, hw - 4, hh - 4, r - 3), solid(rgb(0x000000, 0.45f)));
    }
    // A round-ended hole ("x,y,w,h", as the wells) cut out of the wells, where a picture that
    // lies under this one shows through: the wells then frame it instead of covering it.
    std::stringstream cut(paramStr(p.params, "cut", ""));
    std::vector<float> c;
    for (std::string n; std::getline(cut, n, ',');) c.push_back(std::stof(n));
    // The cut comes after the wells and before the text, so it opens the wells but leaves the
    // captions whole. Half the shorter side as the radius makes the ends round.
    if (c.size() == 4)
        punch(img, roundRect(p.width / 2.0f + c[0], p.height / 2.0f - c[1], c[2] / 2, c[3] / 2,
                             std::min(c[2], c[3]) / 2));
    std::stringstream all(paramStr(p.params, "lines", ""));
    std::string entry;
    while (std::getline(all, entry, ';')) {
        std::stringstream es(entry);
        std::string text, xs, ys, al;
        // Commas and semicolons separate the fields and entries, so a caption cannot contain
        // either. A missing x or y counts as 0, the centre, and a missing alignment means centred.
        std::getline(es, text, ',');
        std::getline(es, xs, ',');
        std::getline(es, ys, ',');
        std::getline(es, al, ',');
        float x = p.width / 2.0f + (xs.empty() ? 0 : std::stof(xs));
        float y = p.height / 2.0f - (ys.empty() ? 0 : std::stof(ys));
        // With l, x is the left edge of the text, with r its right edge, and otherwise its middle.
        int align = al == "l" ? -1 : (al == "r" ? 1 : 0);
        drawText(img, ctx.bold, text, style(size, top, bottom, std::max(2.0f, size * 0.09f)), x, y,
                 align, p.width);
    }
    return img;
}

Image lookBanner(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    Pal pal = palette(paramStr(p.params, "color", "yellow"));
    std::string text = paramStr(p.params, "text", "");
    int size = static_cast<int>(paramNum(p.params, "size", p.height * 0.62f));
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    // Burst of rays behind the word.
    Color ray = shade(pal.top, 0.5f);
    ray.a = 0.55f;
    // Fourteen rays, pi / 7 apart, make a full turn. Each is a thin triangle 0.09 to either side
    // of its angle, and scaling by width and height separately ends the rays on an ellipse that
    // fits the picture.
    for (int i = 0; i < 14; ++i) {
        float a = i * kPi / 7 + 0.1f;
        fillShape(img,
                  polygon({w / 2, h / 2, w / 2 + std::cos(a - 0.09f) * w * 0.48f,
                           h / 2 + std::sin(a - 0.09f) * h * 0.48f,
                           w / 2 + std::cos(a + 0.09f) * w * 0.48f,
                           h / 2 + std::sin(a + 0.09f) * h * 0.48f}),
                  solid(ray));
    }
    drawText(img, ctx.bold, text,
             style(size, shade(pal.top, 0.3f), pal.bottom, std::max(4.0f, size * 0.1f), kInk,
                   size * 0.06f),
             w / 2, h / 2, 0, static_cast<int>(w - 16));
    // Three glints at 0.12, 0.5 and 0.88 of the width: the middle one near the top, the outer two
    // near the bottom.
    for (int i = 0; i < 3; ++i) {
        float sx = w * (0.12f + 0.38f * i), sy = h * (i == 1 ? 0.12f : 0.82f);
        fillShape(img, star(sx, sy, h * 0.1f, h * 0.035f, 4), solid(rgb(0xffffff, 0.95f)));
    }
    return img;
}

// The notice's one or two lines, centred between x0 and x1 (image pixels).
void noticeText(Image& img, const Picture& p, const LookContext& ctx, float x0, float x1) {
    const float h = static_cast<float>(p.height), cx = (x0 + x1) / 2;
    const int room = static_cast<int>(x1 - x0);
    std::string l1 = paramStr(p.params, "text", ""), l2 = paramStr(p.params, "text2", "");
    int size = static_cast<int>(paramNum(p.params, "size", 40));
    // A single line stands at half the height. Two lines go to 0.36 and 0.7 of it, the second at
    // three quarters of the size, so 40 becomes 30.
    if (l2.empty()) {
        drawText(img, ctx.bold, l1, style(size), cx, h / 2, 0, room);
    } else {
        drawText(img, ctx.bold, l1, style(size), cx, h * 0.36f, 0, room);
        drawText(img, ctx.bold, l2,
                 style(static_cast<int>(size * 0.75f), rgb(0xfff59d), rgb(0xffd54f)), cx, h * 0.7f,
                 0, room);
    }
}

// The white shape goes first and the dark body is 5 pixels smaller on each side, which leaves a
// white rim. Both are slightly translucent.
void noticePlate(Image& img, float w, float h) {
    fillShape(img, roundRect(w / 2, h / 2, w / 2 - 2, h / 2 - 2, 28), solid(rgb(0xffffff, 0.9f)));
    fillShape(img, roundRect(w / 2, h / 2, w / 2 - 7, h / 2 - 7, 24),
              vgradient(rgb(0x3a4a8a, 0.92f), rgb(0x1f2755, 0.92f), 0, h));
}

Image lookNotice(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    noticePlate(img, w, h);
    noticeText(img, p, ctx, 20, w - 20);
    return img;
}

Image lookFruit(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    // Half the shorter side less 2 pixels keeps the fruit inside the picture and undistorted when
    // width and height differ.
    float r = std::min(p.width, p.height) / 2.0f - 2;
    drawFruit(img, static_cast<int>(paramNum(p.params, "kind", 0)), p.width / 2.0f, p.height / 2.0f,
              r);
    return img;
}

// Draws a fruit marked as one of the special kinds. "bomb" and "colour" have their own build-up
// and return early; "cross" and anything else put a white band over the plain fruit, where an
// unknown level is treated as "line".
Image lookSpecial(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float cx = p.width / 2.0f, cy = p.height / 2.0f, r = std::min(p.width, p.height) / 2.0f - 2;
    int kind = static_cast<int>(paramNum(p.params, "kind", 0));
    std::string level = paramStr(p.params, "level", "line");
    if (level == "bomb") {
        // A dark round shell with spikes: the fruit sits inside the bomb.
        Sdf spikes = star(cx, cy, r, r * 0.78f, 12);
        fillShape(img, grow(spikes, 1.5f), solid(kInk));
        fillShape(img, spikes, solid(rgb(0xff9800)));
        // The shell's radius of 0.8 r covers the valleys between the spikes at 0.78 r, so only
        // separate tips show around it.
        cartoon(img, circle(cx, cy, r * 0.8f), rgb(0x56607e), rgb(0x1b1f30), 2, rgb(0x111111));
        drawFruit(img, kind, cx, cy + r * 0.04f, r * 0.62f);
        return img;
    }
    if (level == "colour") {
        // The hue wheel fills the whole disc, but the white disc over it hides the middle, so a
        // coloured ring from 0.8 r to r remains around the fruit.
        fillShape(img, circle(cx, cy, r), [=](float x, float y) {
            float a = std::atan2(y - cy, x - cx) / (2 * kPi) + 0.5f;
            return hue(a);
        });
        fillShape(img, circle(cx, cy, r * 0.8f), solid(rgb(0xffffff, 0.95f)));
        drawFruit(img, kind, cx, cy, r * 0.7f);
        for (int i = 0; i < 4; ++i) {
            // Sparkles on the diagonals, starting at 45 degrees.
            float a = i * kPi / 2 + kPi / 4;
            fillShape(img,
                      star(cx + std::cos(a) * r * 0.78f, cy + std::sin(a) * r * 0.78f, r * 0.2f,
                           r * 0.07f, 4),
                      solid(rgb(0xffffff)));
        }
        return img;
    }
    drawFruit(img, kind, cx, cy, r * 0.9f);
    float t = r * 0.13f;
    Sdf band;
    if (level == "cross") {
        // Two crossing bars and a hub disc. The parts of the band are joined into one shape, so
        // the ink filled beneath it further down outlines them together.
        band = unite(roundRect(cx, cy, r * 0.96f, t, t), roundRect(cx, cy, t, r * 0.96f, t));
        band = unite(band, circle(cx, cy, t * 2.2f));
    } else {  // line: two striped arrows across the fruit
        band = unite(roundRect(cx, cy - r * 0.22f, r * 0.7f, t * 0.8f, t * 0.8f),
                     roundRect(cx, cy + r * 0.22f, r * 0.7f, t * 0.8f, t * 0.8f));
        // The arrowheads reach out to r and begin at 0.66 r, a little inside the ends of the bars
        // at 0.7 r, so no gap opens between them.
        band = unite(band, polygon({cx - r, cy, cx - r * 0.66f, cy - r * 0.42f, cx - r * 0.66f,
                                    cy + r * 0.42f}));
        band = unite(band, polygon({cx + r, cy, cx + r * 0.66f, cy - r * 0.42f, cx + r * 0.66f,
                                    cy + r * 0.42f}));
    }
    fillShape(img, grow(band, 2.2f), solid(kInk));
    fillShape(img, band, solid(rgb(0xffffff)));
    return img;
}

// A tile body with an icon on it. The icon is sized by the shorter side, so it fits tiles that are
// not square.
Image lookTile(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height), s = std::min(w, h);
    Pal pal = palette(paramStr(p.params, "color", "sky"));
    bool round = paramStr(p.params, "shape", "square") == "round";
    Sdf body = round ? circle(w / 2, h / 2, s / 2 - 4)
                     : roundRect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, s * 0.22f);
    cartoon(img, body, pal.top, pal.bottom, 3, kInk);
    drawIcon(img, paramStr(p.params, "icon", "star"), w / 2, h / 2, s * 0.66f, ctx);
    return img;
}

Image lookIcon(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float s = static_cast<float>(std::min(p.width, p.height));
    drawIcon(img, paramStr(p.params, "icon", "star"), p.width / 2.0f, p.height / 2.0f, s - 4, ctx);
    return img;
}

// A dark well for a number with an icon at its left end. The well starts at 0.4 h + 2 and the icon
// spans 2 to h - 2, so the icon overlaps it: at 160 x 44 the well begins near 20 and the icon ends
// at 42.
Image lookPlate(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    fillShape(img, roundRect(w / 2 + h * 0.2f, h / 2, w / 2 - h * 0.2f - 2, h * 0.36f, h * 0.36f),
              solid(rgb(0x2a1a0e, 0.85f)));
    fillShape(img,
              roundRect(w / 2 + h * 0.2f, h / 2, w / 2 - h * 0.2f - 5, h * 0.36f - 3, h * 0.33f),
              solid(rgb(0x000000, 0.45f)));
    drawIcon(img, paramStr(p.params, "icon", "coin"), h / 2, h / 2, h - 4, ctx);
    // An optional caption names what the plate counts, centred in the well beside the icon
    // (for plates whose number the game writes outside them).
    const std::string text = paramStr(p.params, "text", "");
    if (!text.empty()) {
        // The room for the caption runs from the icon's right edge to just before the rounded end
        // of the well.
        const float left = h - 2, right = w - h * 0.2f;
        drawText(img, ctx.condensed, text,
                 style(static_cast<int>(paramNum(p.params, "size", h * 0.34f))), (left + right) / 2,
                 h / 2, 0, static_cast<int>(right - left));
    }
    return img;
}

Image lookStars(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    int lit = static_cast<int>(paramNum(p.params, "lit", 0));
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    // Keeps the three stars inside both dimensions. The centres of the outer ones are 2.1 r from
    // the middle and they are 0.88 r in radius, so the row is 5.96 r wide, under the 6.4 r that
    // fit.
    float r = std::min(h / 2 - 1, w / 6.4f);
    for (int i = 0; i < 3; ++i) {
        // The middle star is larger and sits a little higher. Stars light up from the left, so lit
        // = 2 leaves only the right one dark.
        float x = w / 2 + (i - 1) * r * 2.1f;
        float y = h / 2 + (i == 1 ? -h * 0.08f : h * 0.06f);
        drawStar(img, x, y, (i == 1 ? r : r * 0.88f), i < lit);
    }
    return img;
}

Image lookStarBar(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    fillShape(img, roundRect(w / 2, h / 2, w / 2 - 2, h / 2 - 2, h / 2 - 2),
              solid(rgb(0x5a3a1e, 0.9f)));
    fillShape(img, roundRect(w / 2, h / 2, w / 2 - 6, h / 2 - 6, h / 2 - 6),
              solid(rgb(0x2e1c0e, 0.8f)));
    // Star slots where the result stars land (relative to the centre, y up), turned as the
    // landed stars are (degrees clockwise) and as large as their 96-pixel picture draws them.
    const float slots[3][3] = {{-w / 3 + 10, -7, 0}, {0, 17, 40}, {w / 3 - 9, -7, 32}};
    // The second number is subtracted because slots count y upwards; the third is the turn handed
    // to star(). A width of 360 puts the outer slots at -110 and 111 from the centre.
    for (const auto& s : slots) {
        fillShape(img, grow(star(w / 2 + s[0], h / 2 - s[1], 44, 21, 5, s[2]), 2),
                  solid(rgb(0x000000, 0.35f)));
    }
    return img;
}

// Both layers are translucent, so whatever lies behind the cell stays visible through it.
Image lookCell(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    fillShape(img, roundRect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 10), solid(rgb(0x1d3557, 0.42f)));
    fillShape(img, roundRect(w / 2, h / 2, w / 2 - 4, h / 2 - 4, 8),
              vgradient(rgb(0xffffff, 0.3f), rgb(0xcfe8ff, 0.16f), 0, h));
    return img;
}

Image lookIce(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    // Two or more layers give the thick look, with a stronger tint and a wider rim. Thick ice then
    // gets a second glint and an inner frame, while thin ice gets cracks, so the two can be told
    // apart by shape as well as by colour.
    bool thick = paramNum(p.params, "layers", 1) >= 2;
    float a = thick ? 0.55f : 0.32f;
    fillShape(img, roundRect(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 8),
              solid(rgb(thick ? 0x3a8fd8 : 0x7cc4ff, a + 0.2f)));
    fillShape(
        img,
        roundRect(w / 2, h / 2, w / 2 - (thick ? 6.0f : 4.0f), h / 2 - (thick ? 6.0f : 4.0f), 6),
        vgradient(rgb(0xe8f6ff, a), rgb(0x9fd4ff, a * 0.8f), 0, h));
    fillShape(img,
              polygon({w * 0.12f, h * 0.3f, w * 0.3f, h * 0.1f, w * 0.42f, h * 0.1f, w * 0.12f,
                       h * 0.44f}),
              solid(rgb(0xffffff, 0.75f)));
    if (thick) {
        fillShape(img,
                  polygon({w * 0.6f, h * 0.9f, w * 0.9f, h * 0.58f, w * 0.9f, h * 0.7f, w * 0.72f,
                           h * 0.9f}),
                  solid(rgb(0xffffff, 0.6f)));
        fillShape(img,
                  subtract(roundRect(w / 2, h / 2, w / 2 - 6, h / 2 - 6, 6),
                           roundRect(w / 2, h / 2, w / 2 - 10, h / 2 - 10, 4)),
                  solid(rgb(0xffffff, 0.5f)));
    } else {
        Color crack = rgb(0xffffff, 0.9f);
        // The three cracks share the point at 0.48 of the width and half the height, so they read
        // as one branching break.
        fillShape(img, segment(w * 0.55f, h * 0.2f, w * 0.48f, h * 0.5f, 1.2f), solid(crack));
        fillShape(img, segment(w * 0.48f, h * 0.5f, w * 0.7f, h * 0.72f, 1.2f), solid(crack));
        fillShape(img, segment(w * 0.48f, h * 0.5f, w * 0.28f, h * 0.78f, 1.2f), solid(crack));
    }
    return img;
}

Image lookRing(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height),
          r = std::min(w, h) / 2 - 2;
    Color c =
        rgb(static_cast<uint32_t>(std::stoul(paramStr(p.params, "color", "ffe066"), nullptr, 16)));
    float t = paramNum(p.params, "width", 6);
    // The dark ring is 3 pixels wider than the coloured one, which lies 1.5 pixels inside its
    // outer edge. This leaves a dark line of 1.5 pixels on both sides: for a width of 6, the dark
    // ring is 9 wide.
    fillShape(img, subtract(circle(w / 2, h / 2, r), circle(w / 2, h / 2, r - t - 3)),
              solid(shade(c, -0.5f)));
    fillShape(img, subtract(circle(w / 2, h / 2, r - 1.5f), circle(w / 2, h / 2, r - t - 1.5f)),
              solid(c));
    return img;
}

Image lookGlow(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height),
          r = std::min(w, h) / 2 - 1;
    Color c =
        rgb(static_cast<uint32_t>(std::stoul(paramStr(p.params, "color", "fff2a8"), nullptr, 16)),
            0.95f);
    // The outer end is the same colour with alpha 0, not transparent black. The paint mixes
    // towards it, so the glow fades out in its own colour instead of darkening.
    Color clear = c;
    clear.a = 0;
    fillShape(img, circle(w / 2, h / 2, r), radial(c, clear, w / 2, h / 2, r));
    if (paramNum(p.params, "rays", 0) > 0) {
        fillShape(img, star(w / 2, h / 2, r, r * 0.18f, 8),
                  radial(rgb(0xffffff), rgb(0xffffff, 0), w / 2, h / 2, r));
    }
    return img;
}

Image lookBeam(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    // Along means the longer side and across the shorter one, so one set of formulas serves both
    // directions. A square picture counts as horizontal.
    bool vertical = p.height > p.width;
    float len = static_cast<float>(vertical ? p.height : p.width);
    float thick = static_cast<float>(vertical ? p.width : p.height);
    int frame = static_cast<int>(paramNum(p.params, "frame", 0));
    // Half the width of the white core, which grows with the frame number: 0.16 of the thickness
    // in frame 0 and 0.22 in frame 1.
    float core = thick * (0.16f + 0.06f * frame);
    Color glow = rgb(0x7fe8ff, 0.9f);
    auto at = [&](float along, float across) {
        return vertical ? std::pair<float, float>{thick / 2 + across, along}
                        : std::pair<float, float>{along, thick / 2 + across};
    };
    Sdf outer = [=](float x, float y) {
        float a = vertical ? y : x, c = vertical ? x - thick / 2 : y - thick / 2;
        // Narrows the beam to nothing over the last 12 percent at each end. With a length of 200,
        // full width is reached 24 pixels in, and 12 pixels in it is half as wide. The core below
        // uses 8 percent, so it stays broad nearer to the ends.
        float taper = std::min(1.0f, std::min(a, len - a) / (len * 0.12f));
        return std::fabs(c) - (thick / 2 - 1) * taper;
    };
    fillShape(img, outer, [=](float x, float y) {
        float c = vertical ? x - thick / 2 : y - thick / 2;
        Color g = glow;
        // Replaces the alpha set in glow: 0.85 along the middle line, falling evenly to 0 at the
        // edges.
        g.a = 0.85f * (1 - std::fabs(c) / (thick / 2));
        return g;
    });
    Sdf inner = [=](float x, float y) {
        float a = vertical ? y : x, c = vertical ? x - thick / 2 : y - thick / 2;
        float taper = std::min(1.0f, std::min(a, len - a) / (len * 0.08f));
        return std::fabs(c) - core * taper;
    };
    fillShape(img, inner, solid(rgb(0xffffff)));
    for (int i = 0; i < 6; ++i) {
        // Six sparkles, 0.16 of the length apart, move on by 0.05 per frame. They alternate
        // between the two sides, and adding the frame number swaps the sides each time, so the
        // beam seems to flicker.
        float along = len * (0.1f + 0.16f * i + 0.05f * frame);
        float across = ((i + frame) % 2 ? 1.0f : -1.0f) * thick * 0.22f;
        auto [sx, sy] = at(along, across);
        fillShape(img, star(sx, sy, thick * 0.3f, thick * 0.08f, 4), solid(rgb(0xffffff, 0.95f)));
    }
    return img;
}

Image lookMarker(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    // The map marker: a round fruit face on a pin.
    Sdf pin = smoothUnite(circle(w / 2, h * 0.36f, w * 0.4f),
                          polygon({w * 0.2f, h * 0.5f, w * 0.8f, h * 0.5f, w / 2, h - 3}), 4);
    cartoon(img, pin, rgb(0xff8a65), rgb(0xd84315), 3, kInk);
    fillShape(img, circle(w / 2, h * 0.36f, w * 0.26f), solid(rgb(0xfff8e1)));
    fillShape(img, circle(w * 0.42f, h * 0.33f, w * 0.04f + 1), solid(kInk));
    fillShape(img, circle(w * 0.58f, h * 0.33f, w * 0.04f + 1), solid(kInk));
    // The smile is the sliver left when a slightly higher, smaller disc is taken out of another,
    // kept only below 0.4 of the height so that the ends turn up.
    fillShape(img,
              intersect(subtract(circle(w / 2, h * 0.38f, w * 0.13f),
                                 circle(w / 2, h * 0.35f, w * 0.11f)),
                        below(h * 0.4f)),
              solid(kInk));
    return img;
}

Image lookLevelButton(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height),
          r = std::min(w, h) / 2 - 1;
    // The ink disc is 1 pixel lower and 1.5 larger than the face, so the rim is 0.5 pixels thick
    // at the top and 2.5 at the bottom, which gives a slight depth.
    fillShape(img, circle(w / 2, h / 2 + 1, r), solid(kInk));
    fillShape(img, circle(w / 2, h / 2, r - 1.5f), vgradient(rgb(0xfffbe6), rgb(0xffd66b), 0, h));
    fillShape(img, subtract(circle(w / 2, h / 2, r - 4), circle(w / 2, h / 2, r - 5.5f)),
              solid(rgb(0xe0a030, 0.8f)));
    return img;
}

Image lookLogo(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    const int kinds[5] = {0, 1, 3, 2, 5};
    // Five fruits spread evenly from 0.14 to 0.86 of the width. They are drawn before the title,
    // so the lettering lies over them where the two meet.
    for (int i = 0; i < 5; ++i) {
        drawFruit(img, kinds[i], w * (0.14f + 0.18f * i), h * 0.2f, h * 0.16f);
    }
    drawText(img, ctx.bold, paramStr(p.params, "text", "Pomaria"),
             style(static_cast<int>(h * 0.5f), rgb(0xfff59d), rgb(0xff7043), 8, kInk, 6), w / 2,
             h * 0.6f, 0, static_cast<int>(w - 20));
    drawText(img, ctx.bold, paramStr(p.params, "text2", ""),
             style(static_cast<int>(h * 0.13f), rgb(0xffffff), rgb(0xe0f7fa), 3), w / 2, h * 0.9f);
    return img;
}

Image lookBackground(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    // An unknown style keeps the "play" colours set below.
    std::string kind = paramStr(p.params, "style", "play");
    Color top = rgb(0x7fd3f5), bottom = rgb(0xbff07a);
    if (kind == "title") {
        top = rgb(0x5ec8f2);
        bottom = rgb(0xffe08a);
    } else if (kind == "help") {
        top = rgb(0xffd3a8);
        bottom = rgb(0xffb3c7);
    }
    // The half sizes are the full width and height, so the rectangle is twice as large as the
    // picture and its softened edge falls outside. The border pixels get full colour.
    fillShape(img, roundRect(w / 2, h / 2, w, h, 0), vgradient(top, bottom, 0, h));
    // Soft diagonal stripes and bubbles, drawn the same way on every run.
    for (int i = -6; i < 16; ++i) {
        // Each stripe is 50 pixels wide and slides left by half the height on its way down, so the
        // loop has to go on well past the right side. At a height of 1280 the last stripe starts
        // at 1800 and ends at 1160.
        float x0 = i * 120.0f;
        fillShape(img, polygon({x0, 0, x0 + 50, 0, x0 + 50 - h * 0.5f, h, x0 - h * 0.5f, h}),
                  solid(rgb(0xffffff, 0.06f)));
    }
    // Each style has its own seed and so its own pattern of bubbles. A bubble takes three steps of
    // the generator, for x, y and radius in that order; adding or moving a step changes every
    // bubble after it.
    uint32_t st = kind == "title" ? 3u : (kind == "help" ? 5u : 7u);
    for (int i = 0; i < 26; ++i) {
        st = st * 1664525u + 1013904223u;
        float x = static_cast<float>(st >> 8) / 16777216.0f * w;
        st = st * 1664525u + 1013904223u;
        float y = static_cast<float>(st >> 8) / 16777216.0f * h;
        st = st * 1664525u + 1013904223u;
        float r = 10 + static_cast<float>(st >> 8) / 16777216.0f * 40;
        // The box limits the fill to the bubble's surroundings, so the rest of the picture is not
        // visited for each one.
        fillShape(img, circle(x, y, r), solid(rgb(0xffffff, 0.12f)), x - r, y - r, x + r, y + r);
    }
    if (kind == "title") {
        // Big fruits peeking in from the edges.
        const float spots[5][4] = {{90, 1130, 100, 3},
                                   {690, 1100, 120, 2},
                                   {130, 640, 70, 5},
                                   {660, 680, 70, 4},
                                   {380, 1230, 60, 6}};
        // Each spot holds x, y, radius and fruit kind in absolute pixels, so these fruits do not
        // follow the picture's size as the hills do. The hills come afterwards and hide the lower
        // parts of fruits that reach into them.
        for (const auto& s : spots) drawFruit(img, static_cast<int>(s[3]), s[0], s[1], s[2]);
        fillShape(img, ellipse(w / 2, h + 40, w * 0.9f, 220), solid(rgb(0x6cc644)));
        fillShape(img, ellipse(w / 2, h + 60, w * 0.8f, 200), solid(rgb(0x4fae30)));
    }
    return img;
}

// ---- the level map ------------------------------------------------------------------------

struct MapPoint {
    float x, y;  // content coordinates, y up
    int level;
};

// Collects the level places in the order of their levels, in one coordinate range for both halves
// of the map.
std::vector<MapPoint> mapButtons(const Layout& layout) {
    std::vector<MapPoint> pts;
    const Canvas* c = layout.canvas("map");
    // The map content is 3999 high and the upper half ends at its top, so its bottom lies at 3999
    // less the canvas height. With 2000 that is 1999, which is added to the y of the pictures on
    // the upper half.
    float upperBase = 3999.0f - (c ? static_cast<float>(c->height) : 2000.0f);
    for (const Picture& p : layout.pictures) {
        if (p.placement != Placement::Map) continue;
        int k = 0, n = 0;
        // Only names with two numbers count: p3-2-4.png gives k = 2 and n = 4, hence level (2 - 1)
        // * 15 + 4 = 19. Other map pictures are passed over.
        if (std::sscanf(p.name.c_str(), "p3-%d-%d.png", &k, &n) != 2) continue;
        float y = p.cy + (p.ref == "upper" ? upperBase : 0.0f);
        pts.push_back({p.cx, y, (k - 1) * 15 + n});
    }
    // The path joins neighbours in this list, so the order by level is what makes it run from one
    // level to the next.
    std::sort(pts.begin(), pts.end(),
              [](const MapPoint& a, const MapPoint& b) { return a.level < b.level; });
    return pts;
}

// Draws one half of the map. The scenery is worked out in content coordinates shared by both
// halves, and only then moved into this image, so that the two pictures meet without a visible
// break. The layers go from meadow and plants to path, stones and fog, each covering the one
// before.
Image lookMap(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    bool upper = paramStr(p.params, "half", "lower") == "upper";
    int open = static_cast<int>(paramNum(p.params, "open", 1));
    float base = upper ? 3999.0f - h : 0.0f;  // content y of the picture's bottom edge
    std::vector<MapPoint> pts = mapButtons(ctx.layout);
    // Turns a content height, counted upwards, into an image row. For the upper half with h =
    // 2000, base is 1999: content y 3999 becomes row 0 and 1999 becomes row 2000.
    auto toImgY = [&](float contentY) { return h - (contentY - base); };
    // Meadow: vertical gradient over the whole map height so that the halves join.
    fillShape(img, roundRect(w / 2, h / 2, w, h, 0), [&](float, float y) {
        float cy = base + (h - y);
        float t = cy / 3999.0f;
        return mix(rgb(0x8ed65a), rgb(0x4fae6a), t);
    });
    uint32_t st = 12345u;
    // Holds st by reference, so each call moves the shared sequence on and returns a value from 0
    // to just under 1.
    auto rnd = [&st]() {
        st = st * 1664525u + 1013904223u;
        return static_cast<float>(st >> 8) / 16777216.0f;
    };
    auto nearPath = [&](float x, float cy, float d) {
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            float ax = pts[i].x, ay = pts[i].y, bx = pts[i + 1].x, by = pts[i + 1].y;
            float ex = bx - ax, ey = by - ay, l2 = ex * ex + ey * ey;
            // Projects the point onto the segment and limits t to its ends, which gives the
            // nearest point of the path piece. Consecutive level places must lie apart, since
            // their squared distance l2 divides. With fewer than two places the loop does not run
            // and nothing counts as near.
            float t = std::clamp(((x - ax) * ex + (cy - ay) * ey) / l2, 0.0f, 1.0f);
            if (std::hypot(x - ax - ex * t, cy - ay - ey * t) < d) return true;
        }
        return false;
    };
    // Ponds, bushes and fruit trees placed away from the path (same seed for both halves).
    for (int i = 0; i < 260; ++i) {
        // All four random numbers of a plant are drawn before the test that may skip it. Both
        // halves thus read the same sequence, and a plant on the seam gets the same place and size
        // in each. Moving the skip further up would make the halves disagree.
        float x = rnd() * 1128.0f, cy = rnd() * 3999.0f, r = 18 + rnd() * 26;
        int type = static_cast<int>(rnd() * 4);
        // The margin of 80 keeps plants whose centre lies outside this half but whose leaves reach
        // into it.
        if (cy < base - 80 || cy > base + h + 80 || nearPath(x, cy, r + 70)) continue;
        float y = toImgY(cy);
        if (type == 0) {
            fillShape(img, ellipse(x, y, r * 1.6f, r * 0.8f), solid(rgb(0x3aa0d8)), x - r * 2,
                      y - r, x + r * 2, y + r);
            fillShape(img, ellipse(x - r * 0.3f, y - r * 0.2f, r * 0.8f, r * 0.25f),
                      solid(rgb(0xffffff, 0.35f)), x - r * 2, y - r, x + r * 2, y + r);
        } else {
            // Shadow, trunk, ink, leaves and fruit follow in that order, each partly covering the
            // last. Type 1 is a bare bush, 2 carries red fruit, and 3 is a tree with a trunk, a
            // raised crown and yellow fruit.
            fillShape(img, ellipse(x, y + r * 0.9f, r * 0.9f, r * 0.25f),
                      solid(rgb(0x000000, 0.15f)), x - r, y, x + r, y + r * 1.3f);
            if (type == 3)
                fillShape(img, roundRect(x, y + r * 0.6f, r * 0.15f, r * 0.4f, 2),
                          solid(rgb(0x7a4a22)), x - r, y, x + r, y + r);
            Color leafTop = type == 1 ? rgb(0x5fbf3a) : rgb(0x3f9b2b);
            Sdf bush = unite(circle(x, y - (type == 3 ? r * 0.4f : 0), r * 0.8f),
                             unite(circle(x - r * 0.6f, y + r * 0.1f, r * 0.55f),
                                   circle(x + r * 0.6f, y + r * 0.1f, r * 0.55f)));
            fillShape(img, grow(bush, 2.5f), solid(kInk), x - r * 2, y - r * 2, x + r * 2,
                      y + r * 2);
            fillShape(img, bush,
                      vgradient(shade(leafTop, 0.2f), shade(leafTop, -0.2f), y - r, y + r),
                      x - r * 2, y - r * 2, x + r * 2, y + r * 2);
            if (type >= 2) {
                for (int f = 0; f < 3; ++f) {
                    // Three fruits side by side, the middle one 0.3 r lower.
                    float fx = x + (f - 1) * r * 0.45f, fy = y - r * 0.1f + (f % 2) * r * 0.3f;
                    fillShape(img, circle(fx, fy, r * 0.14f + 1),
                              solid(type == 2 ? rgb(0xff5252) : rgb(0xffb300)), fx - r, fy - r,
                              fx + r, fy + r);
                }
            }
        }
    }
    // The path through the level places: a dark edge, then the sandy middle.
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass covers the whole path. If edge and sand were drawn piece by piece, the dark
        // edge of the next piece would cross the sand of the previous one at every bend. The radii
        // of 24 and 18 leave an edge of 6 pixels.
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            float ax = pts[i].x, ay = toImgY(pts[i].y), bx = pts[i + 1].x,
                  by = toImgY(pts[i + 1].y);
            float rad = pass == 0 ? 24.0f : 18.0f;
            // Skips pieces wholly above or below this half. A piece that crosses the seam is drawn
            // in both.
            if (std::max(ay, by) < -rad || std::min(ay, by) > h + rad) continue;
            fillShape(img, segment(ax, ay, bx, by, rad),
                      solid(pass == 0 ? rgb(0xb07a3a) : rgb(0xffe0a0)), std::min(ax, bx) - rad,
                      std::min(ay, by) - rad, std::max(ax, bx) + rad, std::max(ay, by) + rad);
        }
    }
    // Stepping stones under every level place.
    for (const MapPoint& m : pts) {
        float y = toImgY(m.y);
        if (y < -60 || y > h + 60) continue;
        fillShape(img, ellipse(m.x, y + 10, 52, 30), solid(rgb(0x8a5a2a, 0.55f)), m.x - 60, y - 40,
                  m.x + 60, y + 50);
    }
    // Fog over the parts of the map that are not open yet: clouds grow with the distance
    // from the nearest open level place. Worked out on a coarse grid and smoothed.
    const int step = 8;
    // Two extra columns and rows, because the smoothing also reads the neighbour to the right and
    // below. A width of 1128 has 141 whole steps; its last pixel lies in column 140 and reads
    // column 141.
    int gw = p.width / step + 2, gh = p.height / step + 2;
    std::vector<float> fog(static_cast<size_t>(gw) * gh, 0.0f);
    for (int gy = 0; gy < gh; ++gy) {
        for (int gx = 0; gx < gw; ++gx) {
            float x = static_cast<float>(gx * step),
                  cy = base + (h - static_cast<float>(gy * step));
            // Fog only where a locked level place is nearer than every open one.
            float nearOpen = 1e9f, nearLocked = 1e9f;
            for (const MapPoint& m : pts) {
                float d = std::hypot(x - m.x, cy - m.y);
                // Levels come in groups of 15: level 15 belongs to group 1 and level 16 to group
                // 2, which is locked while open is 1. The reference picks which of the two
                // distances this place may shorten.
                float& slot = (m.level - 1) / 15 + 1 > open ? nearLocked : nearOpen;
                slot = std::min(slot, d);
            }
            // The weaker of two conditions decides. The first grows as a locked place becomes
            // nearer than the open ones, and is full at 160 pixels of difference. The second keeps
            // 90 pixels around open places clear and is full at 210. With distances of 150 to open
            // and 70 to locked, both give 0.5. When no place is locked, the first stays at 0 and
            // there is no fog.
            float v = std::min(std::clamp((nearOpen - nearLocked) / 160.0f, 0.0f, 1.0f),
                               std::clamp((nearOpen - 90.0f) / 120.0f, 0.0f, 1.0f));
            fog[static_cast<size_t>(gy) * gw + gx] = v;
        }
    }
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Finds the pixel's position between four grid points: x = 12 gives fx = 1.5, halfway
            // between columns 1 and 2. Weighting the four values by tx and ty hides the 8-pixel
            // steps of the grid.
            float fx = static_cast<float>(x) / step, fy = static_cast<float>(y) / step;
            int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
            float tx = fx - ix, ty = fy - iy;
            auto g = [&](int a, int b) {
                return fog[static_cast<size_t>(std::min(b, gh - 1)) * gw + std::min(a, gw - 1)];
            };
            float v = (g(ix, iy) * (1 - tx) + g(ix + 1, iy) * tx) * (1 - ty) +
                      (g(ix, iy + 1) * (1 - tx) + g(ix + 1, iy + 1) * tx) * ty;
            if (v <= 0) continue;
            float cy = base + (h - static_cast<float>(y));
            // A slow pattern between 0 and 1 that mixes two pale tones. It uses the content height
            // rather than the image row, so the clouds run on from one half into the other. The
            // opacity stops at 0.92, which leaves the map faintly visible under full fog.
            float wave = 0.5f + 0.5f * std::sin(static_cast<float>(x) * 0.02f + cy * 0.013f) *
                                    std::cos(cy * 0.021f - static_cast<float>(x) * 0.008f);
            img.blend(x, y, mix(rgb(0xdfe8f0), rgb(0xffffff), wave), v * 0.92f);
        }
    }
    return img;
}

// ---- help pages ---------------------------------------------------------------------------

Image lookHelp(const Picture& p, const LookContext& ctx) {
    float w = static_cast<float>(p.width);
    int page = static_cast<int>(paramNum(p.params, "page", 1));
    TextStyle body = style(26, rgb(0x5a3417), rgb(0x5a3417), 0);
    TextStyle head = style(40, rgb(0xffffff), rgb(0xffe08a), 4, kInk, 2);
    // A copy, so that the colour can be forced to cream while the picture's other parameters still
    // reach lookPanel.
    Picture panel = p;
    panel.params["color"] = "cream";
    if (page == 1) {
        // The help page shows this picture with its first "top" rows above the screen: they
        // stay empty, and the panel with its garland of fruits begins just under them.
        const int top = std::clamp(static_cast<int>(paramNum(p.params, "top", 0)), 0, p.height);
        const float y0 = static_cast<float>(top) + 14;
        // The panel is shortened by exactly the space left above it, so its bottom stays on the
        // picture's bottom edge.
        panel.height = p.height - static_cast<int>(y0);
        Image img(p.width, p.height);
        img.draw(lookPanel(panel, ctx), 0, static_cast<int>(y0));
        // One fruit of each kind from 0 to 6, spaced evenly around the middle, along the panel's
        // upper edge.
        for (int i = 0; i < 7; ++i) drawFruit(img, i, w / 2 + (i - 3) * 78.0f, y0 + 36, 21);
        drawText(img, ctx.bold, "How to play", head, w / 2, y0 + 86);
        // An example move: the arrow drawn below lies under the fourth fruit and points left
        // towards the third. Swapping these two brings the three fruits of kind 1 together, so the
        // arrow's position and this row must be changed together.
        const int row[5] = {1, 1, 4, 1, 2};
        for (int i = 0; i < 5; ++i) drawFruit(img, row[i], w / 2 + (i - 2) * 82.0f, y0 + 146, 30);
        fillShape(
            img,
            unite(roundRect(w / 2 + 82, y0 + 192, 30, 6, 3),
                  polygon({w / 2 + 40, y0 + 192, w / 2 + 58, y0 + 178, w / 2 + 58, y0 + 206})),
            solid(rgb(0xe0502a)));
        // The gap of 100 pixels between the second and third lines holds the row of four equal
        // fruits drawn at y0 + 311.
        const float lines[5] = {y0 + 230, y0 + 261, y0 + 361, y0 + 392, y0 + 422};
        const char* text[5] = {
            "Slide a fruit into a neighbouring cell.", "Three or more in a line are picked!",
            "Four or more leave a special fruit.", "Reach the target or break all the ice",
            "before your moves run out."};
        for (int i = 0; i < 5; ++i)
            drawText(img, ctx.bold, text[i], body, w / 2, lines[i], 0, static_cast<int>(w - 60));
        for (int i = 0; i < 4; ++i) drawFruit(img, 3, w / 2 + (i - 1.5f) * 82.0f, y0 + 311, 26);
        return img;
    }
    Image img = lookPanel(panel, ctx);
    drawText(img, ctx.bold, "Special fruits", head, w / 2, 50);
    const char* names[4] = {"Line", "Bomb", "Cross", "Colour"};
    const char* levels[4] = {"line", "bomb", "cross", "colour"};
    for (int i = 0; i < 4; ++i) {
        // Built by hand with the fields lookSpecial reads. The samples use fruit kinds 1 to 4, and
        // 48 is half their width, so each stands centred over its name.
        Picture sp;
        sp.width = sp.height = 96;
        sp.params["kind"] = std::to_string(i + 1);
        sp.params["level"] = levels[i];
        Image s = lookSpecial(sp, ctx);
        float x = w / 2 + (i - 1.5f) * 140.0f;
        img.draw(s, static_cast<int>(x - 48), 100);
        drawText(img, ctx.bold, names[i], style(28, rgb(0xffffff), rgb(0xffe08a), 3), x, 220);
    }
    drawText(img, ctx.bold, "Swap two specials together for a big blast!", body, w / 2, 280, 0,
             static_cast<int>(w - 60));
    return img;
}

// A row of the shop: the item's icon with a pack size.
Image lookPack(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    int count = static_cast<int>(paramNum(p.params, "count", 1));
    std::string icon = paramStr(p.params, "icon", "heart");
    // At most three icons are drawn, however large the pack; the label carries the real number.
    int shown = std::min(count, 3);
    // Goes from the last icon to the first so that the first ends up in front, with the others
    // peeping out to its upper right.
    for (int i = shown - 1; i >= 0; --i) {
        drawIcon(img, icon, w * 0.42f + i * w * 0.14f, h * 0.45f - i * h * 0.05f, h * 0.7f, ctx);
    }
    // Right-aligned, so the label keeps its distance of 4 pixels from the edge however many digits
    // it has.
    drawText(img, ctx.bold, "x" + std::to_string(count),
             style(static_cast<int>(h * 0.34f), rgb(0xffffff), rgb(0xfff59d), 3), w - 4, h * 0.8f,
             1, static_cast<int>(w * 0.5f));
    return img;
}

Image lookHalfHeart(const Picture& p, const LookContext&) {
    Image img(p.width, p.height);
    bool left = paramStr(p.params, "side", "left") == "left";
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    // The heart's centre lies on the shared edge; a zig-zag crack splits it.
    float cx = left ? w : 0;
    Sdf heart = heartShape(cx, h * 0.5f, std::min(h * 0.5f, w * 0.95f));
    // Points of the area to cut away. They run down the zig-zag, from above the picture to below
    // it so that the cut goes right through, and then around the far side: right of a left half
    // and left of a right half. The turning points alternate by 0.12 of the width around the
    // heart's centre line.
    std::vector<float> crack;
    crack.push_back(cx);
    crack.push_back(-10);
    for (int i = 0; i <= 6; ++i) {
        crack.push_back(cx + ((i % 2) ? -1.0f : 1.0f) * w * 0.12f);
        crack.push_back(h * (0.05f + 0.15f * i));
    }
    crack.push_back(cx);
    crack.push_back(h + 10);
    crack.push_back(left ? w + 100 : -100);
    crack.push_back(h + 10);
    crack.push_back(left ? w + 100 : -100);
    crack.push_back(-10);
    Sdf half = subtract(heart, polygon(crack));
    cartoon(img, half, rgb(0xff8a8a), rgb(0xc2183a), 3, kInk);
    return img;
}

// A notice with a round slot for a picture the game lays on it (slotx, sloty: the slot's centre
// as fractions of the width from the left and of the height from the bottom); the lines stand
// centred in the room right of the slot.
Image lookSlot(const Picture& p, const LookContext& ctx) {
    Image img(p.width, p.height);
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    noticePlate(img, w, h);
    float sx = paramNum(p.params, "slotx", 0.2f) * w,
          sy = h - paramNum(p.params, "sloty", 0.2f) * h, r = paramNum(p.params, "slotr", 50);
    fillShape(img, circle(sx, sy, r), solid(rgb(0xffffff, 0.25f)));
    // The text's room starts 8 pixels right of the slot and ends 20 before the right side. With a
    // width of 500 and the default slot, that is from 158 to 480.
    noticeText(img, p, ctx, sx + r + 8, w - 20);
    return img;
}

}  // namespace

void drawText(Image& img, const Font& font, const std::string& text, const TextStyle& st, float cx,
              float cy, int align, int maxWidth) {
    // A maxWidth of 0 or less means the text is drawn at its natural width, without fitting.
    Image t = maxWidth > 0 ? renderTextFit(font, text, st, maxWidth) : renderText(font, text, st);
    // cx is the text's middle, its left edge for a negative align or its right edge for a positive
    // one. cy is the middle of the rendered image in every case. Rounding to the nearest pixel,
    // instead of cutting, keeps text from drifting towards the top left.
    float x = cx - t.width() / 2.0f;
    if (align < 0) x = cx;
    if (align > 0) x = cx - static_cast<float>(t.width());
    img.draw(t, static_cast<int>(std::lround(x)),
             static_cast<int>(std::lround(cy - t.height() / 2.0f)));
}

Image drawPicture(const Picture& pic, const LookContext& ctx, std::string& error) {
    using Fn = Image (*)(const Picture&, const LookContext&);
    // Maps the look names of the layout file to routines with one common signature, and is built
    // on the first call. A new look needs its routine and an entry here; a name without an entry
    // sets error and yields an empty image, while error is left untouched on success.
    static const std::map<std::string, Fn> looks = {
        {"button", lookButton},
        {"roundbutton", lookRoundButton},
        {"panel", lookPanel},
        {"ribbon", lookRibbon},
        {"captions", lookCaptions},
        {"banner", lookBanner},
        {"notice", lookNotice},
        {"fruit", lookFruit},
        {"special", lookSpecial},
        {"tile", lookTile},
        {"icon", lookIcon},
        {"plate", lookPlate},
        {"stars", lookStars},
        {"starbar", lookStarBar},
        {"cell", lookCell},
        {"ice", lookIce},
        {"ring", lookRing},
        {"glow", lookGlow},
        {"beam", lookBeam},
        {"marker", lookMarker},
        {"levelbutton", lookLevelButton},
        {"logo", lookLogo},
        {"background", lookBackground},
        {"map", lookMap},
        {"help", lookHelp},
        {"pack", lookPack},
        {"halfheart", lookHalfHeart},
        {"slot", lookSlot},
    };
    auto it = looks.find(pic.look);
    if (it == looks.end()) {
        error = "unknown look '" + pic.look + "' for " + pic.name;
        return {};
    }
    return it->second(pic, ctx);
}

}  // namespace assetgen

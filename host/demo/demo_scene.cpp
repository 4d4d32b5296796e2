/*
 * Builds a small scene that exercises sprites, actions, particles, labels and touches. createScene
 * stacks a background, a band, the touch layer and a title; the layer adds its swinging balls when
 * it enters the stage, and each touch adds a short-lived ball with sparks. All balls share one
 * white texture made in memory, tinted per sprite from a common palette, so no image files are
 * needed.
 */
#include "demo/demo_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/director.h"
#include "trellis/formats/particle_config.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/nodes/sprite.h"
#include "trellis/render/texture.h"
#include "trellis/touch/touch.h"

namespace pomaria::host {

using namespace trellis;

namespace {
// The palette of the demo's tiles: the fruit colours of the game.
constexpr std::array<Color4B, 7> kPalette = {{{230, 57, 70, 255},
                                              {255, 159, 28, 255},
                                              {255, 214, 10, 255},
                                              {106, 190, 48, 255},
                                              {58, 134, 255, 255},
                                              {131, 56, 236, 255},
                                              {255, 0, 110, 255}}};
constexpr float kTile = 96.f;

// A white ball with a soft edge and a highlight, drawn once; sprites tint it.
Texture* ballTexture() {
    // The static reference keeps the texture alive between calls, so the pixels are computed once.
    // If creation gave null, the next call tries again.
    static RefPtr<Texture> texture;
    if (texture) return texture.get();
    const int n = static_cast<int>(kTile);
    std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
    // For the 96 pixel tile the centre is 48 and the radius 44.16, which leaves a transparent
    // margin for the soft edge.
    const float c = n * 0.5f, r = n * 0.46f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = x + 0.5f - c, dy = y + 0.5f - c;
            float d = std::sqrt(dx * dx + dy * dy);
            // Alpha falls from 1 to 0 over one pixel across the rim: a pixel centre exactly at the
            // radius gets 0.5.
            float edge = std::clamp(r - d + 0.5f, 0.f, 1.f);
            // The highlight is centred 35% of the radius towards low x and low y and fades out
            // over half a radius.
            float hx = dx + r * 0.35f, hy = dy + r * 0.35f;
            float highlight = std::clamp(1.f - std::sqrt(hx * hx + hy * hy) / (r * 0.5f), 0.f, 1.f);
            float shade = 0.72f + 0.28f * (1.f - d / r) + 0.4f * highlight;
            // The clamp is needed because the terms can add up to more than 1: at the highlight's
            // centre they reach about 1.26. At the rim the shade is 0.72, or 183 as a byte.
            uint8_t v = static_cast<uint8_t>(std::clamp(shade, 0.f, 1.f) * 255.f);
            uint8_t* p = &px[(static_cast<size_t>(y) * n + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = static_cast<uint8_t>(edge * 255.f);
        }
    texture = RefPtr<Texture>(Texture::createFromRgba(px.data(), n, n));
    return texture.get();
}

// A short burst of sparks in the tapped ball's colour, gone by itself after a second.
Node* makeSparks(Color4B colour) {
    ParticleConfig c;
    c.maxParticles = 60;
    c.duration = 0.15f;
    c.life = 0.7f;
    c.lifeVariance = 0.2f;
    // 60 particles in 0.15 seconds is 400 a second, so the full count is released within the
    // burst.
    c.emissionRate = c.maxParticles / c.duration;
    c.angleVariance = 180.f;
    c.gravityMode.speed = 260.f;
    c.gravityMode.speedVariance = 80.f;
    c.gravityMode.gravity = {0.f, -400.f};
    c.startSize = 22.f;
    c.startSizeVariance = 8.f;
    c.endSize = 4.f;
    c.startColor = {colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, 1.f};
    c.endColor = {1.f, 1.f, 1.f, 0.f};
    c.blendDestination = 1;  // additive: sparks glow where they overlap
    ParticleSystem* sparks = ParticleSystem::createWithConfig(c);
    if (sparks) sparks->setAutoRemoveOnFinish(true);
    return sparks;
}

Node* makeBall(Color4B colour, float scale) {
    Sprite* ball = Sprite::createWithTexture(ballTexture());
    ball->setColor({colour.r, colour.g, colour.b});
    ball->setScale(scale);
    return ball;
}
}  // namespace

DemoLayer* DemoLayer::create() {
    auto* layer = new DemoLayer();
    layer->autorelease();
    // The layer takes the whole design size, while the scene's other parts are laid out on the
    // visible area.
    Director& d = Director::instance();
    layer->setContentSize(d.designSize());
    layer->setTouchMode(TouchMode::OneByOne);
    layer->setTouchEnabled(true);
    return layer;
}

Scene* DemoLayer::createScene() {
    Scene* scene = Scene::create();
    Director& d = Director::instance();
    // Positions start from the visible origin because the window may crop the design area;
    // counting from zero could put the title or band partly out of view.
    Vec2 o = d.visibleOrigin();
    Size v = d.visibleSize();
    auto* background = ColorLayer::create({24, 32, 48, 255}, v.width, v.height);
    background->setPosition(o);
    scene->addChild(background, -1);
    auto* band = ColorLayer::create({40, 60, 90, 255}, v.width, 200.f);
    band->setPosition(o.x, o.y + v.height * 0.5f - 100.f);
    scene->addChild(band, 0);
    scene->addChild(DemoLayer::create(), 1, kDemoLayerTag);
    LabelSystem* title = LabelSystem::create("Pomaria engine demo: tap anywhere", "Arial", 34.f);
    title->setPosition(o.x + v.width * 0.5f, o.y + v.height - 80.f);
    title->setColor({255, 230, 160});
    scene->addChild(title, 2);
    return scene;
}

void DemoLayer::onEnter() {
    Layer::onEnter();
    // A layer that enters again still has its children, so this guard keeps a second set of tiles
    // from being added.
    if (childCount() == 0) addTiles();
}

void DemoLayer::addTiles() {
    Director& d = Director::instance();
    Vec2 o = d.visibleOrigin();
    Size v = d.visibleSize();
    for (int i = 0; i < static_cast<int>(kPalette.size()); ++i) {
        Node* tile = makeBall(kPalette[i], 1.f);
        // Seven tiles divide the width into eight equal gaps: at a width of 768 they stand at 96,
        // 192 and so on up to 672. Their heights climb from 25% to 67% of the view.
        float x = o.x + v.width * (i + 1) / (kPalette.size() + 1);
        float y = o.y + v.height * (0.25f + 0.07f * i);
        tile->setPosition(x, y);
        addChild(tile, i, kTileTagBase + i);
        // Each tile swings towards the middle and back, so none leaves the screen.
        float travel = (x > o.x + v.width * 0.5f ? -1.f : 1.f) * v.width * 0.18f;
        // Periods run from 1.2 to 2.1 seconds per half swing, so the tiles drift out of step with
        // each other.
        float t = 1.2f + 0.15f * i;
        // The second half moves by the exact opposite of the first, so repeating it forever
        // doesn't shift the tile. Scale and opacity return to absolute values, while the turn goes
        // on by 180 degrees each round.
        tile->runAction(RepeatForever::create(Sequence::create(
            {Spawn::create({MoveBy::create(t, {travel, 60.f}), ScaleTo::create(t, 1.4f),
                            RotateBy::create(t, 90.f), FadeTo::create(t, 120)}),
             Spawn::create({MoveBy::create(t, {-travel, -60.f}), ScaleTo::create(t, 1.f),
                            RotateBy::create(t, 90.f), FadeTo::create(t, 255)})})));
    }
}

bool DemoLayer::onTouchBegan(Touch* touch, TouchEvent*) {
    // Counted before the colour is chosen, so the first tap uses palette entry 1 and the seventh
    // wraps round to entry 0. Ball and sparks read the same count and so match.
    ++taps_;
    // The new nodes become children of this layer, so the touch has to be in the layer's own
    // coordinates.
    Vec2 at = convertTouchToNodeSpace(touch);
    Node* burst = makeBall(kPalette[taps_ % kPalette.size()], 0.6f);
    burst->setPosition(at);
    // Orders 100 and 101 put the burst and its sparks above the tiles, which use 0 to 6.
    addChild(burst, 100);
    if (Node* sparks = makeSparks(kPalette[taps_ % kPalette.size()])) {
        sparks->setPosition(at);
        addChild(sparks, 101);
    }
    // The ball removes itself after the 0.6 second fade; otherwise each tap would leave an
    // invisible child behind.
    burst->runAction(
        Sequence::create({Spawn::create({ScaleTo::create(0.6f, 2.5f), RotateBy::create(0.6f, 180.f),
                                         FadeOut::create(0.6f)}),
                          RemoveSelf::create()}));
    return true;
}

}  // namespace pomaria::host

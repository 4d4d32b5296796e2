/*
 * Adds or removes two developer overlays on a scene, the key-tips band and the scan-line grid.
 * Both request functions compare a switch with the scene's children, using a fixed tag to find an
 * overlay already there, so repeated calls do not stack copies. The scan-line switch is a flag in
 * this file; the key-tips switch is asked for through zen_key_tips_is_showing.
 */
#include "support/zen_overlays.h"

#include "layout/ZenLayerRect.h"
#include "layout/zen_layout.h"
#include "trellis/nodes/label.h"

namespace {

constexpr const char* kKeyTipsText = "CTRL+A,S,D,F,G,H,R,M";
constexpr const char* kKeyTipsFont = "Arial";
constexpr trellis::Color4B kKeyTipsFill{255, 0, 0, 127};

constexpr trellis::Color4B kScanBlack{0, 0, 0, 255};
constexpr trellis::Color4B kScanMiddle{255, 0, 0, 255};
constexpr trellis::Color4B kScanOther{0, 0, 255, 255};
constexpr int kScanLines = 10;  // intervals per axis: 11 lines, the sixth (i = 5) the middle

bool scanLinesShown = false;

// A filled rectangle (design points) added to parent.
void addStrip(trellis::Node* parent, trellis::Color4B color, float x, float y, float width,
              float height) {
    trellis::ColorLayer* strip = trellis::ColorLayer::create(color, width, height);
    strip->setPosition(x, y);
    parent->addChild(strip);
}

}  // namespace

void zen_key_tips_request(trellis::Node* scene) {
    if (!scene) return;
    if (!zen_key_tips_is_showing()) {
        if (scene->findChildByTag(kZenKeyTipsTag)) scene->removeChildByTag(kZenKeyTipsTag);
        return;
    }
    if (scene->findChildByTag(kZenKeyTipsTag)) return;
    const trellis::Vec2 origin = zen_view_origin();
    const trellis::Size view = zen_view_size();
    // The band's height in design points: frame pixels scaled like the visible height.
    const float band = __zen_ad_get_height_in_win_size() / zen_frame_size().height * view.height;
    trellis::Layer* layer = trellis::Layer::create();
    layer->setContentSize({view.width, band});
    layer->setPosition(zen_layer_lt({view.width, view.height}, 0, -band, origin));
    zen_fill_layer_rect(layer, kKeyTipsFill);
    // The font size is three fifths of the band: a band of 50 points gives 30. If no label
    // results, the coloured band is still added without text.
    trellis::LabelSystem* label =
        trellis::LabelSystem::create(kKeyTipsText, kKeyTipsFont, band * 3.f / 5.f);
    if (label) {
        label->setPosition(view.width * 0.5f, band * 0.5f);
        layer->addChild(label);
    }
    scene->addChild(layer, 0, kZenKeyTipsTag);
}

void __zen_scanline_show() {
    scanLinesShown = true;
}

// Only the flag changes; a grid already in a scene stays until zen_scanline_request is called for
// that scene.
void __zen_scanline_hide() {
    scanLinesShown = false;
}

bool __zen_scanline_is_showing() {
    return scanLinesShown;
}

void zen_scanline_request(trellis::Node* scene) {
    if (!scene) return;
    if (!scanLinesShown) {
        if (scene->findChildByTag(kZenScanLineTag)) scene->removeChildByTag(kZenScanLineTag);
        return;
    }
    if (scene->findChildByTag(kZenScanLineTag)) return;
    scene->addChild(ZenScanLineLayer::create(), 0, kZenScanLineTag);
}

// The area is read once, here, so an existing grid does not follow later changes of the position
// area.
ZenScanLineLayer::ZenScanLineLayer() {
    const trellis::Vec2 o = zen_pos_origin();
    const trellis::Size s = zen_pos_size();
    for (int i = 0; i <= kScanLines; ++i) {
        const trellis::Color4B color = i == kScanLines / 2 ? kScanMiddle : kScanOther;
        // Each line is a coloured strip 2 wide over a black one, both centred on the same line.
        const float x = o.x - 1.f + (s.width - 2.f) * static_cast<float>(i) / kScanLines;
        // The black strip reaches 2 points past the coloured one on both sides. With origin 0 and
        // width 642, the coloured strips start at x = -1, 63, 127 and so on up to 639.
        addStrip(this, kScanBlack, x - 2.f, o.y, 6.f, s.height);
        addStrip(this, color, x, o.y, 2.f, s.height);
        const float y = o.y - 1.f + (s.height - 2.f) * static_cast<float>(i) / kScanLines;
        // Horizontal lines have a thinner border, 1 point above and below the coloured strip.
        addStrip(this, kScanBlack, o.x, y - 1.f, s.width, 4.f);
        addStrip(this, color, o.x, y, s.width, 2.f);
    }
    setTouchMode(trellis::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
}

ZenScanLineLayer* ZenScanLineLayer::create() {
    auto* layer = new ZenScanLineLayer();
    layer->autorelease();
    return layer;
}

bool ZenScanLineLayer::onTouchBegan(trellis::Touch* /*touch*/, trellis::TouchEvent* /*event*/) {
    return false;
}

/*
 * Draws a short-lived overlay that frames a touched area and numbers the touch. Both entry points,
 * one for a button and one for a layer laid over a sprite, end in the same builder, which hangs a
 * back and a front layer on an owner node. The builder takes the next number from a counter shared
 * by both, then starts timed actions that fade and remove what it added. Nothing here keeps a
 * pointer to an overlay afterwards, so its lifetime rests on those actions.
 */
#include "scene/ZenMenuLayout.h"

#include <climits>
#include <vector>

#include "scene/ZenMenu.h"
#include "support/zen_actions.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/nodes/label.h"

namespace {

constexpr int kFirstNumberAfterWrap = 10;
constexpr int kLastNumber = 99;
constexpr const char* kNumberFont = "Arial";
constexpr float kNumberSize = 36.f;
constexpr float kShowSeconds = 1.f;
constexpr float kFadeSeconds = 0.5f;
constexpr trellis::Color4B kOuterBars{0, 0, 0, 255};
constexpr trellis::Color4B kButtonInnerBars{0, 0, 255, 255};
constexpr trellis::Color4B kSpriteInnerBars{0, 255, 255, 255};

int touchCounter = 0;

// Builds a new sequence per call, so no two nodes share one running action.
trellis::FiniteTimeAction* showThenFade() {
    return trellis::Sequence::create(
        {trellis::DelayTime::create(kShowSeconds), trellis::FadeOut::create(kFadeSeconds)});
}

// Four bars `thick` points thick, `thick` longer than each side, centred on the edges of a
// width x height rectangle, added to layer behind everything.
void addFrameBars(trellis::Layer* layer, float width, float height, float thick,
                  trellis::Color4B colour, std::vector<trellis::Node*>& parts) {
    // Moves each bar back by half its thickness to centre it on the edge: with width 100 and thick
    // 16, the right bar runs from x = 92 to 108.
    const float h = thick * 0.5f;
    const trellis::Rect bars[] = {
        {-h, -h, thick, height + thick},         // left
        {width - h, -h, thick, height + thick},  // right
        {-h, -h, width + thick, thick},          // bottom
        {-h, height - h, width + thick, thick},  // top
    };
    for (const trellis::Rect& r : bars) {
        trellis::ColorLayer* bar = trellis::ColorLayer::create(colour, r.size.width, r.size.height);
        bar->setPosition(r.origin);
        layer->addChild(bar, INT_MIN);
        parts.push_back(bar);
    }
}

}  // namespace

std::string zen_get_touch_counter(trellis::Touch*) {
    ++touchCounter;
    // Counting to 100 gives 10, so labels stay two digits wide after the first wrap.
    if (touchCounter > kLastNumber) touchCounter = kFirstNumberAfterWrap;
    return std::to_string(touchCounter);
}

void __zen_show_touch_overlay(trellis::Node* owner, trellis::Layer* back, trellis::Layer* front,
                              trellis::Size size, trellis::Touch* touch, trellis::Color4B inner) {
    // Checked before the counter moves, so a refused call uses up no number.
    if (!owner || !back || !front) return;
    const std::string number = zen_get_touch_counter(touch);
    const float w = size.width;
    const float h = size.height;
    back->setContentSize(size);
    owner->addChild(back, INT_MIN);
    front->setContentSize(size);
    owner->addChild(front, INT_MAX);

    std::vector<trellis::Node*> parts;
    // The number in the top-left corner, outlined in black by four copies around it.
    trellis::LabelSystem* white = trellis::LabelSystem::create(number, kNumberFont, kNumberSize);
    // Half the text width is the inset from both the left and the top: a 40-point-wide number in
    // an area 100 high goes to (20, 80).
    const float g = white->contentSize().width * 0.5f;
    const trellis::Vec2 outline[] = {{-2.f, -2.f}, {-2.f, 2.f}, {2.f, -2.f}, {2.f, 2.f}};
    for (trellis::Vec2 d : outline) {
        trellis::LabelSystem* black =
            trellis::LabelSystem::create(number, kNumberFont, kNumberSize);
        black->setColor({0, 0, 0});
        black->setPosition(g + d.x, h - g + d.y);
        front->addChild(black);
        parts.push_back(black);
    }
    white->setPosition(g, h - g);
    front->addChild(white);
    parts.push_back(white);

    addFrameBars(back, w, h, 16.f, kOuterBars, parts);
    // Half as thick on the same edges: -4 to 4 within -8 to 8, which leaves 4 points of the outer
    // colour on either side.
    addFrameBars(back, w, h, 8.f, inner, parts);

    // The parts only fade; they leave the stage with their layer.
    for (trellis::Node* part : parts) ZEN_RUN_ACTION(part, showThenFade());
    // Removal comes last in the sequence, 1 + 0.5 = 1.5 seconds after the start.
    for (trellis::Layer* layer : {back, front}) {
        ZEN_RUN_ACTION(layer, trellis::Sequence::create({trellis::DelayTime::create(kShowSeconds),
                                                         trellis::FadeOut::create(kFadeSeconds),
                                                         trellis::RemoveSelf::create(true)}));
    }
}

ZenMenuLayoutBG* ZenMenuLayoutBG::create() {
    auto* layer = new ZenMenuLayoutBG();
    layer->autorelease();
    return layer;
}

void ZenMenuLayoutBG::addLayout(ZenMenu* button, trellis::Touch* touch) {
    if (!button) return;
    // This layer itself becomes a child of the button and is later removed, so each touch needs a
    // newly created one.
    __zen_show_touch_overlay(button, this, ZenMenuLayoutFG::create(), button->contentSize(), touch,
                             kButtonInnerBars);
}

ZenMenuLayoutFG* ZenMenuLayoutFG::create() {
    auto* layer = new ZenMenuLayoutFG();
    layer->autorelease();
    return layer;
}

MyZenSpriteLayerForNameBG* MyZenSpriteLayerForNameBG::create(trellis::Size size) {
    auto* layer = new MyZenSpriteLayerForNameBG();
    layer->autorelease();
    layer->setContentSize(size);
    layer->setTouchMode(trellis::TouchMode::OneByOne);
    layer->setTouchPriority(kTouchPriority);
    // Touches must still reach the nodes underneath.
    layer->setSwallowsTouches(false);
    layer->setTouchEnabled(true);
    return layer;
}

bool MyZenSpriteLayerForNameBG::onTouchBegan(trellis::Touch* touch, trellis::TouchEvent*) {
    if (!touch || !parent()) return false;
    const trellis::Vec2 p = convertTouchToNodeSpace(touch);
    const trellis::Size size = contentSize();
    // The borders count as inside: on a 100 x 50 layer (100, 50) is a hit and (101, 50) is not.
    if (p.x < 0.f || p.y < 0.f || p.x > size.width || p.y > size.height) return false;
    // New layers are passed because the overlay removes them, while this one has to stay for the
    // next touch.
    __zen_show_touch_overlay(parent(), trellis::Layer::create(), trellis::Layer::create(), size,
                             touch, kSpriteInnerBars);
    return false;
}

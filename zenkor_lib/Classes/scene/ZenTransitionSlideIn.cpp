/*
 * Builds a slide transition for each of four sides and draws its two scenes itself, one after the
 * other, each inside its own scissor rectangle. The factory tidies the running scene and stores
 * half the margin before the engine binds the new scene. On each draw the stored half margin is
 * turned into two sets of insets, one per scene, and the engine's stacking order decides which
 * scene is painted first.
 */
#include "scene/ZenTransitionSlideIn.h"

#include "layout/ZenScissorStack.h"
#include "scene/ZenScene.h"
#include "trellis/core/director.h"

namespace {

// The insets (dx, dw, dy, dh) of one scene's full-screen clip.
struct ClipInsets {
    float dx = 0.f, dw = 0.f, dy = 0.f, dh = 0.f;
};

// The incoming scene loses the strip opposite to its side, the outgoing one the strip on it.
void clipsFor(trellis::SlideSide side, float m, ClipInsets& in, ClipInsets& out) {
    // With a margin of 20, m is 10: for Left the incoming scene gets dw = 10 and the outgoing one
    // dx = 10, so the two trimmed strips lie along the shared edge. Insets not set here stay 0.
    switch (side) {
        case trellis::SlideSide::Left:
            in.dw = m;
            out.dx = m;
            break;
        case trellis::SlideSide::Right:
            in.dx = m;
            out.dw = m;
            break;
        case trellis::SlideSide::Top:
            in.dy = m;
            out.dh = m;
            break;
        case trellis::SlideSide::Bottom:
            in.dh = m;
            out.dy = m;
            break;
    }
}

}  // namespace

template <trellis::SlideSide kSide>
ZenTransitionSlideIn<kSide>* ZenTransitionSlideIn<kSide>::create(float duration,
                                                                 trellis::Scene* scene,
                                                                 float margin) {
    // The cast gives null when nothing runs or the running scene is not a ZenScene, and then
    // nothing is removed. The removal comes before binding, so it stands even if binding fails.
    auto* running = dynamic_cast<ZenScene*>(trellis::Director::instance().runningScene());
    if (running && running->findChildByTag(kRemovedChildTag))
        running->removeChildByTag(kRemovedChildTag, true);
    auto* t = new ZenTransitionSlideIn();
    t->halfMargin_ = margin * 0.5f;
    return trellis::TransitionScene::autoreleasedBound(t, duration, scene);
}

template <trellis::SlideSide kSide>
ZenTransitionSlideIn<kSide>::~ZenTransitionSlideIn() = default;

template <trellis::SlideSide kSide>
void ZenTransitionSlideIn<kSide>::onEnter() {
    trellis::SlideInFromTransition<kSide>::onEnter();
    trellis::Scene* out = this->outScene();
    if (out && !out->isRunning()) out->onEnter();
}

template <trellis::SlideSide kSide>
void ZenTransitionSlideIn<kSide>::draw(trellis::Renderer& renderer,
                                       const trellis::AffineTransform& nodeToDesign) {
    // The qualified call runs Node's own draw; the two scenes are painted by the loop below
    // instead.
    trellis::Node::draw(renderer, nodeToDesign);
    ZenScissorStack* scissors = ZenScissorStack::shareZenScissorStack();
    scissors->AssertIsNull();
    ClipInsets inClip, outClip;
    clipsFor(kSide, halfMargin_, inClip, outClip);
    const bool horizontal = kSide == trellis::SlideSide::Left || kSide == trellis::SlideSide::Right;
    struct Layer {
        trellis::Scene* scene;
        ClipInsets clip;
    };
    const Layer in{this->inScene(), inClip};
    const Layer out{this->outScene(), outClip};
    // The scene on top goes last in the array, so it is painted over the other.
    const Layer order[2] = {this->isInSceneOnTop() ? out : in, this->isInSceneOnTop() ? in : out};
    for (const Layer& layer : order) {
        if (!layer.scene) continue;
        s_set_clip_rect_full(layer.scene, horizontal, layer.clip.dx, layer.clip.dw, layer.clip.dy,
                             layer.clip.dh);
        trellis::TransitionScene::drawScene(layer.scene, renderer, nodeToDesign);
        // Each clip is closed before the next scene opens its own, which also leaves the stack
        // empty for the check after the loop.
        s_close_clip_rect();
    }
    scissors->AssertIsNull();
}

// The member bodies live in this source file and the header only declares these instances extern,
// so a further side needs a line in both places or it will not link.
template class ZenTransitionSlideIn<trellis::SlideSide::Left>;
template class ZenTransitionSlideIn<trellis::SlideSide::Right>;
template class ZenTransitionSlideIn<trellis::SlideSide::Top>;
template class ZenTransitionSlideIn<trellis::SlideSide::Bottom>;

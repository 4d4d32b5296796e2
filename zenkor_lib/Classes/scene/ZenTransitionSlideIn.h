// The scene stack's slide transitions: the engine's slide-in of one side, with each of the two
// scenes drawn through a clip that covers the visible area (widened to the whole window along
// the motion) less half the clip margin on one side, so the seam between them never shows
// stray edges. The clip follows its scene as it moves.
#pragma once

#include "trellis/core/transition.h"

/// A slide-in from kSide with a clip margin; see ZenTransitionSlideInL/R/T/B.
template <trellis::SlideSide kSide>
class ZenTransitionSlideIn : public trellis::SlideInFromTransition<kSide> {
public:
    /// The tag of a running ZenScene's child that a new transition removes first.
    static constexpr int kRemovedChildTag = 125372543;

    /// A new, autoreleased slide to scene over duration seconds with clip margin margin (design
    /// points); null when the engine cannot bind scene.
    static ZenTransitionSlideIn* create(float duration, trellis::Scene* scene, float margin);
    ~ZenTransitionSlideIn() override;

    /// Half the clip margin: the strip each scene loses at one side, in design points.
    float halfMargin() const { return halfMargin_; }

    /// The engine's slide-in start; an outgoing scene that is not on the stage is brought on.
    void onEnter() override;
    /// Draws both scenes in the engine's order, each through its clip; the shared scissor
    /// stack must be empty before and after.
    void draw(trellis::Renderer& renderer, const trellis::AffineTransform& nodeToDesign) override;

protected:
    ZenTransitionSlideIn() = default;

private:
    float halfMargin_ = 0.f;
};

extern template class ZenTransitionSlideIn<trellis::SlideSide::Left>;
extern template class ZenTransitionSlideIn<trellis::SlideSide::Right>;
extern template class ZenTransitionSlideIn<trellis::SlideSide::Top>;
extern template class ZenTransitionSlideIn<trellis::SlideSide::Bottom>;

/// The new scene slides in from the left; the incoming scene loses its right strip.
using ZenTransitionSlideInL = ZenTransitionSlideIn<trellis::SlideSide::Left>;
/// The new scene slides in from the right; the incoming scene loses its left strip.
using ZenTransitionSlideInR = ZenTransitionSlideIn<trellis::SlideSide::Right>;
/// The new scene slides in from the top; the incoming scene loses its bottom strip.
using ZenTransitionSlideInT = ZenTransitionSlideIn<trellis::SlideSide::Top>;
/// The new scene slides in from the bottom; the incoming scene loses its top strip.
using ZenTransitionSlideInB = ZenTransitionSlideIn<trellis::SlideSide::Bottom>;

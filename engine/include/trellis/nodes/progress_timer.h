// The progress bar: shows part of a sprite's picture, growing from a midpoint along the axes
// its change rate names, by a percentage (0 to 100) that ProgressTo actions can move.
#pragma once

#include "trellis/actions/interval_actions.h"
#include "trellis/nodes/sprite.h"

namespace trellis {

class ProgressTimer : public Node, public HasPercentage {
public:
    /// A bar showing sprite (retained); null and a log line for a null sprite. Starts at 0 %,
    /// growing from the left edge horizontally.
    static ProgressTimer* create(Sprite* sprite);

    /// The percentage shown, always within 0 to 100.
    float percentage() const override { return percent_; }
    /// Sets the percentage; values outside 0 to 100 are brought to the nearest end.
    void setPercentage(float percent) override;
    /// Where the bar grows from, as a fraction of the picture ((0, 0.5): the left edge).
    void setMidpoint(Vec2 midpoint);
    Vec2 midpoint() const { return midpoint_; }
    /// How much each axis grows with the percentage: (1, 0) horizontal, (0, 1) vertical.
    void setBarChangeRate(Vec2 rate);
    Vec2 barChangeRate() const { return rate_; }
    Sprite* sprite() const { return sprite_.get(); }

    /// The part of the content rectangle shown at the current percentage (node space).
    Rect visibleRect() const;

    void draw(Renderer& renderer, const AffineTransform& nodeToDesign) override;

protected:
    ProgressTimer() = default;

private:
    RefPtr<Sprite> sprite_;
    float percent_ = 0.f;
    Vec2 midpoint_{0.f, 0.5f};
    Vec2 rate_{1.f, 0.f};
};

}  // namespace trellis

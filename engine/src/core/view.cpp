/*
 * Maps between frame pixels and design units under a resolution policy. One scale from design to
 * frame drives the visible area and both point conversions, which are inverses of each other
 * around the shared centre.
 */
#include "trellis/core/view.h"

#include <algorithm>

namespace trellis {

Vec2 ViewGeometry::scale() const {
    if (design.width <= 0.f || design.height <= 0.f || frame.width <= 0.f || frame.height <= 0.f)
        return {1.f, 1.f};
    const float sx = frame.width / design.width, sy = frame.height / design.height;
    switch (policy) {
        case ResolutionPolicy::NoBorder: {
            float s = std::max(sx, sy);
            return {s, s};
        }
        case ResolutionPolicy::ShowAll: {
            float s = std::min(sx, sy);
            return {s, s};
        }
        case ResolutionPolicy::ExactFit:
            return {sx, sy};
    }
    return {1.f, 1.f};
}

// Only NoBorder crops the design; the other policies show it whole. With a 480x320 design in a
// 960x720 frame the scales are 2 and 2.25, so 2.25 wins: about 426.7x320 stays visible, starting
// at x = 26.7.
Rect ViewGeometry::visibleRect() const {
    const Vec2 s = scale();
    if (policy != ResolutionPolicy::NoBorder) return Rect({0, 0}, design);
    const Size visible{frame.width / s.x, frame.height / s.y};
    return Rect({(design.width - visible.width) * 0.5f, (design.height - visible.height) * 0.5f},
                visible);
}

// The minus on y flips the axis: pixel y grows downwards, design y upwards. designToFrame must
// keep the same flip.
Vec2 ViewGeometry::frameToDesign(Vec2 pixel) const {
    const Vec2 s = scale();
    // The design is centred in the frame: the design point under the frame's centre is the
    // design's centre.
    const Vec2 centrePx{frame.width * 0.5f, frame.height * 0.5f};
    const Vec2 centre{design.width * 0.5f, design.height * 0.5f};
    return {centre.x + (pixel.x - centrePx.x) / s.x, centre.y - (pixel.y - centrePx.y) / s.y};
}

Vec2 ViewGeometry::designToFrame(Vec2 point) const {
    const Vec2 s = scale();
    const Vec2 centrePx{frame.width * 0.5f, frame.height * 0.5f};
    const Vec2 centre{design.width * 0.5f, design.height * 0.5f};
    return {centrePx.x + (point.x - centre.x) * s.x, centrePx.y - (point.y - centre.y) * s.y};
}

}  // namespace trellis

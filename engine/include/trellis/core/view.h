// The view: the frame (the window or screen, in pixels, y down) and the design resolution it
// shows. With the no-border policy the design is scaled to cover the whole frame and the
// parts that fall outside are cropped evenly; the visible rectangle says what is left.
#pragma once

#include "trellis/base/geometry.h"

namespace trellis {

/// How the design resolution is fitted into the frame.
enum class ResolutionPolicy {
    NoBorder,  ///< one scale, covering the frame; the design is cropped on one axis
    ShowAll,   ///< one scale, fitting inside the frame; borders on one axis
    ExactFit   ///< each axis scaled on its own to fill the frame
};

/// Frame size, design size and policy, and what follows from them.
struct ViewGeometry {
    Size frame{720.f, 1280.f};
    Size design{768.f, 1280.f};
    ResolutionPolicy policy = ResolutionPolicy::NoBorder;

    /// Frame pixels per design point on each axis.
    Vec2 scale() const;
    /// The design-space rectangle the frame shows.
    Rect visibleRect() const;
    /// A frame pixel (y down, origin top-left) as a design point (y up).
    Vec2 frameToDesign(Vec2 pixel) const;
    /// A design point as a frame pixel (y down).
    Vec2 designToFrame(Vec2 point) const;
};

}  // namespace trellis

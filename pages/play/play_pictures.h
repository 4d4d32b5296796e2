// Pictures, sounds and places of the play page, in one place so that the page's steps name
// frames and sounds and nothing else. Engine thread only.
#pragma once

#include <string_view>

#include "trellis/base/geometry.h"

namespace trellis {
class Sprite;
}

namespace play_pictures {

/// The framework's one-picture sprite of a frame name: a design frame ("p7-02.png1") at its
/// design position, a sheet frame ("p5-01.png") at the centre of the design size. Autoreleased.
trellis::Sprite* sprite(std::string_view frameName);
/// The content size of a frame name, (0, 0) when it is unknown.
trellis::Size size(std::string_view frameName);
/// The point at fractions (fx, fy) of the position area (the centred visible area).
trellis::Vec2 visibleAt(float fx, float fy);
/// The centre of the design size.
trellis::Vec2 designCentre();
/// Plays a sound effect while the record's sound switch is on, then saves the record.
void playEffect(std::string_view file);

}  // namespace play_pictures

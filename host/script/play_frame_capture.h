// One frame of the play page in the middle of a cascade, drawn by the real game at the
// driver's frame size and recorded as a draw list: what the game-frame benchmark draws and
// what its test checks against the frame the game drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trellis/render/draw_list.h"

class Page_play;

namespace pomaria::host {

class HeadlessDriver;

/// A board preset for a 9 x 9 page: kinds 3 to 5 with no line anywhere, and 0 0 X 1 1 in
/// row 4 with a 0 below X and a 1 above it, so that swiping (5, 2) up makes a line of three 0s
/// and the 1 that then falls into (4, 2) a line of three 1s: the swap always cascades.
void cascadingBoard(Page_play& page);

/// A recorded play-page frame.
struct CapturedPlayFrame {
    trellis::DrawList list;       ///< the frame's draw calls, holding their textures
    std::vector<uint8_t> pixels;  ///< the frame the game drew (RGBA, top row first)
    int particles = 0;            ///< live particles of the removal effects in that frame
};

/// Opens level 91 on a 9 x 9 board whose first swap cascades (the resource root and the
/// writable folder must be set, the director fresh), swaps, lets the cascade run until removal
/// particles have spread, and records the next frame; false with a reason when the game did
/// not get there. Leaves the page running and the board preset cleared.
bool capturePlayFrame(HeadlessDriver& driver, CapturedPlayFrame& out, std::string& error);

}  // namespace pomaria::host

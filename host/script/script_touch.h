// What a finger does to the headless game, shared by the scripted run and the player bot:
// finding a visible button by its frame or tag and pressing it where it shows, swiping between
// two points or from a board cell to its neighbour, and telling when the game waits for the
// player. Everything goes through the driver's touch calls. Engine thread only.
#pragma once

#include <string_view>

#include "trellis/base/geometry.h"

class Page_play;
class ZenMenu;

namespace pomaria::host {

class HeadlessDriver;

/// Seconds a scripted swipe takes unless told otherwise.
inline constexpr double kDefaultSwipeSeconds = 0.2;

/// The centre of a button's picture in world space (design points).
trellis::Vec2 buttonCentre(ZenMenu* button);
/// Sets the offset of the view holding button (if any) so that the button's centre is in its
/// window, where a finger can press it; false when it cannot get there. No input is sent, so
/// a recording does not hold it.
bool jumpIntoView(ZenMenu* button);
/// Drags the view holding button (if any) with finger 0 until the button's centre is in its
/// window; false when it cannot get there. Every step is a touch, so a recording holds it.
bool dragIntoView(HeadlessDriver& driver, ZenMenu* button);

/// How pressButton brings a button in a scroll view into its window.
enum class ScrollBy { Jump, Finger };
/// The first visible button of the running scene whose normal picture is the frame what, or
/// whose tag is N when what is "#N"; null when there is none or "#N" is no whole number.
ZenMenu* findVisibleButton(HeadlessDriver& driver, std::string_view what);
/// Brings button into view and taps its centre; false when it cannot be brought there.
bool pressButton(HeadlessDriver& driver, ZenMenu* button, ScrollBy scroll);
/// Finger 0 down at a, one move event a frame over seconds to b, then up.
void swipePoints(HeadlessDriver& driver, trellis::Vec2 a, trellis::Vec2 b, double seconds);
/// Swipes from the centre of cell (row, col) of page to the centre of its neighbour one row
/// down (dr 1) or up (dr -1), or one column right (dc 1) or left (dc -1).
void swipeCell(HeadlessDriver& driver, const Page_play& page, int row, int col, int dr, int dc);
/// The play page on the scene stack, or null.
Page_play* playPageOnStack();
/// True while the game waits for the player: no transition, no scene pending and, on a
/// running play page, nothing of a move left to run.
bool isGameSettled(HeadlessDriver& driver);

}  // namespace pomaria::host

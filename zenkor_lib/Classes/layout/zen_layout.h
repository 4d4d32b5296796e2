// Screen layout: the coordinate spaces the framework works in, the process-wide layout
// settings, and the functions that turn a corner plus an offset, or a point of the designer's
// canvas, into an engine position (design points, y up).
//
// Spaces, from the device outwards: the frame (the window in pixels), the design resolution,
// the visible area (the part of the design canvas on screen), the position area (the visible
// area limited to the maximum position size and centred in it) and the content rectangle (the
// part of the designer's canvas, in canvas units, that is mapped onto the position area).
//
// The settings describe one engine run's screen: when the engine tears down they return to their
// initial values.
//
// Anchor codes: the first letter is the horizontal place (l, m, r = 0, 0.5, 1), the second the
// vertical place (t, m, b = 1, 0.5, 0); y points up.
#pragma once

#include "trellis/base/geometry.h"

namespace trellis {
class Node;
}

// ----- sizes and areas -----

/// The design resolution; a zero size is a set-up error (message boxes, then the engine ends).
trellis::Size zen_design_size();
/// The centre of the design resolution.
trellis::Vec2 zen_design_mm();
/// The frame size in pixels; a zero size is a set-up error (message boxes, then the engine ends).
trellis::Size zen_frame_size();
/// The frame size in pixels, unchecked.
trellis::Size zen_screen_winsize();
/// Lower-left corner of the visible area in design points (initialises the framework first).
trellis::Vec2 zen_view_origin();
/// Size of the visible area in design points (initialises the framework first).
trellis::Size zen_view_size();
/// Width of the visible area in design points.
float zen_view_width();
/// Height of the visible area in design points.
float zen_view_height();
/// The position area's size: the visible size, limited per axis by the maximum position size.
trellis::Size zen_pos_size();
/// The position area's lower-left corner: centred in the visible area, below the top band when
/// it shows.
trellis::Vec2 zen_pos_origin();
/// Width of the position area in design points.
float zen_pos_width();
/// Height of the position area in design points.
float zen_pos_height();

// ----- layout settings -----

/// Stores the content rectangle (canvas units); all four -1 means "not set".
void zen_set_content_rect(float x, float y, float width, float height);
/// The content rectangle (canvas units).
trellis::Rect zen_get_content_rect();
/// Stores the maximum position size (design points) and turns the automatic maximum off.
void zen_set_max_pos_size(float width, float height);
/// Selects the shorter default content height (934 portrait, 620 landscape).
void zen_use_old_pos_rect();
/// With the automatic maximum on, makes the maximum position size the current visible size.
void zen_set_auto_max_pos_size();
/// Fills in the default content rectangle when none was set, then runs
/// zen_set_auto_max_pos_size.
void zen_content_size_pos_init();

// ----- fraction forms -----

/// origin + (fx * size.width, fy * size.height), in single precision.
trellis::Vec2 zen_layer_at(trellis::Size size, double fx, double fy, trellis::Vec2 origin);
/// The point at fractions (fx, fy) of the visible area.
trellis::Vec2 zen_view_at(double fx, double fy);
/// The point at fractions (fx, fy) of the position area, in double precision.
trellis::Vec2 zen_pos_at(double fx, double fy);
/// The canvas point (x, y) mapped through the content rectangle onto the position area.
trellis::Vec2 zen_pos(double x, double y);
/// The canvas point p mapped through the content rectangle onto the position area.
trellis::Vec2 zen_pos(trellis::Vec2 p);

// ----- anchored families -----
// zen_layer_XX(size, dx, dy, origin): origin + (fx * size.width + dx, fy * size.height + dy).
// zen_view_XX_relate(dx, dy): zen_view_at(fx, fy) + (dx, dy).
// zen_pos_XX(dx, dy): the position area's anchor plus an offset in design units that stretches
//   with the position area (dx * pos width / design width, dy likewise).
// zen_pos_XX_relate(dx, dy): zen_pos_XX(0, 0) + (dx, dy), the offset added unchanged.
// zen_anchor_XX(node): anchor point (fx, fy), the anchor point used for position.
#define ZEN_LAYOUT_DECLARE_ANCHOR(code)                                      \
    trellis::Vec2 zen_layer_##code(trellis::Size size, double dx, double dy, \
                                   trellis::Vec2 origin);                    \
    trellis::Vec2 zen_view_##code##_relate(double dx, double dy);            \
    trellis::Vec2 zen_pos_##code(double dx, double dy);                      \
    trellis::Vec2 zen_pos_##code##_relate(double dx, double dy);             \
    void zen_anchor_##code(trellis::Node* node);

ZEN_LAYOUT_DECLARE_ANCHOR(lt)
ZEN_LAYOUT_DECLARE_ANCHOR(lm)
ZEN_LAYOUT_DECLARE_ANCHOR(lb)
ZEN_LAYOUT_DECLARE_ANCHOR(mt)
ZEN_LAYOUT_DECLARE_ANCHOR(mm)
ZEN_LAYOUT_DECLARE_ANCHOR(mb)
ZEN_LAYOUT_DECLARE_ANCHOR(rt)
ZEN_LAYOUT_DECLARE_ANCHOR(rm)
ZEN_LAYOUT_DECLARE_ANCHOR(rb)

#undef ZEN_LAYOUT_DECLARE_ANCHOR

// ----- orientation -----

/// True when the frame is at least as wide as it is tall (a square frame is landscape).
bool zen_is_landscape();
/// The negation of zen_is_landscape.
bool zen_is_portrait();
/// Does nothing on this platform (the orientation is the host's).
void zen_set_landscape(bool landscape);
/// zen_set_landscape(!portrait).
void zen_set_portrait(bool portrait);
/// Always false on this platform.
bool zen_is_ctrl_down_when_start();

// ----- scale -----

/// Scales a centred node drawn for the 768 x 1280 (or 1280 x 768) design so that the content
/// rectangle fills the visible area by height (byHeight) or by width.
void zen_set_node_auto_scale(trellis::Node* node, bool byHeight);
/// A value by the screen's aspect ratio: b on a 4:3 frame, a at ratio 1.775, linear between
/// and beyond (no clamping).
float zen_get_node_auto_scale(float a, float b);

// ----- top band -----

/// Sets the explicit band height in frame pixels (0: the default applies).
void __zen_ad_set_height_in_win_size(float height);
/// The band height in frame pixels: the explicit one, else 90 on a 1024-pixel-tall frame and
/// 100 on any other.
float __zen_ad_get_height_in_win_size();
/// Clears the ad-enabled flag, which also hides the key-tips band.
void zen_ad_disable();
/// Sets the key-tips flag.
void zen_key_tips_set_show();
/// Clears the key-tips flag.
void zen_key_tips_set_hide();
/// True when ads are enabled and the key tips are shown: the top band then takes room.
bool zen_key_tips_is_showing();

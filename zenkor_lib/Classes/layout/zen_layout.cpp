/*
 * Computes screen positions and scales from the director's current sizes and one process-wide
 * settings struct. The setters change that struct, and the conversions read it afresh on each
 * call, so no computed position is cached. Results build up in layers: the visible area comes from
 * the director, the position area is cut down to the maximum size and centred in it, and
 * fractions, anchors or canvas points are then placed on that area. The content rectangle and the
 * maximum size start as -1 markers and must be set, directly or through zen_content_size_pos_init,
 * before the functions that use them give usable results.
 */
#include "layout/zen_layout.h"

#include <algorithm>
#include <cmath>

#include "support/zen_diag.h"
#include "support/zen_init.h"
#include "trellis/core/director.h"
#include "trellis/core/node.h"

namespace {

// GBK texts of the set-up messages.
constexpr const char* kCallFirst =  // "没有调用下面语句，请先调用。"
    "\xC3\xBB\xD3\xD0\xB5\xF7\xD3\xC3\xCF\xC2\xC3\xE6\xD3\xEF\xBE\xE4\xA3\xAC\xC7\xEB\xCF\xC8"
    "\xB5\xF7\xD3\xC3\xA1\xA3";
constexpr const char* kNoLandscapeCall =  // "也没有调用zen_set_landscape(bool)"
    "\xD2\xB2\xC3\xBB\xD3\xD0\xB5\xF7\xD3\xC3zen_set_landscape(bool)";
constexpr const char* kDesignCall =
    "trellis::Director::instance().setDesignResolution(trellis::Size(768, 1280), "
    "trellis::ResolutionPolicy::NoBorder);";
constexpr const char* kFrameCall =
    "trellis::Director::instance().setFrameSize(trellis::Size(720, 1280));";
constexpr const char*
    kOnlyFor1280 =  // "只可用于1280*768或768*1280资源，其他资源不通用，请手写缩放比"
    "\xD6\xBB\xBF\xC9\xD3\xC3\xD3\xDA"
    "1280*768\xBB\xF2"
    "768*1280\xD7\xCA\xD4\xB4\xA3\xAC\xC6\xE4\xCB\xFB\xD7\xCA\xD4\xB4\xB2\xBB\xCD\xA8\xD3\xC3\xA3"
    "\xAC\xC7\xEB\xCA\xD6\xD0\xB4\xCB\xF5\xB7\xC5\xB1\xC8";
constexpr const char* kAnchorCentred =  // "锚点需要居中0.5, 0.5处"
    "\xC3\xAA\xB5\xE3\xD0\xE8\xD2\xAA\xBE\xD3\xD6\xD0"
    "0.5, 0.5\xB4\xA6";

// The process-wide layout settings, one run of the engine's worth.
struct LayoutSettings {
    trellis::Rect content{-1.f, -1.f, -1.f, -1.f};  // canvas units; all -1: not set
    bool autoMaxPosSize = true;
    trellis::Size maxPosSize{-1.f, -1.f};  // design points
    // Only affects which default content height is picked, so it has to be set before
    // zen_content_size_pos_init fills in the rectangle.
    bool oldPosRect = false;
    bool adEnabled = true;
    bool keyTipsShown = false;
    float adBandHeight = 0.f;  // frame pixels; 0: the default applies
};

LayoutSettings settings;
// True while a teardown hook of the running engine will put the settings back: they describe
// one engine run's screen, so the next run (a test's next driver) starts from the initial ones.
bool settingsBound = false;

// Called before every change of a setting.
void bindSettingsToEngineRun() {
    if (settingsBound) return;
    trellis::Director& director = trellis::Director::instance();
    if (director.isPurged()) return;  // teardown runs: the change lasts until the process ends
    // The hook clears this flag together with the settings, so one engine run registers one hook,
    // at its first change, and the next run registers its own.
    settingsBound = true;
    director.addTeardownHook([] {
        settings = LayoutSettings();
        settingsBound = false;
    });
}

trellis::Director& director() {
    return trellis::Director::instance();
}

// All four fields must be -1: a rectangle with only x at -1 counts as set. Exact comparison works
// because a float holds -1 without rounding.
bool contentRectUnset() {
    const trellis::Rect& k = settings.content;
    return k.origin.x == -1.f && k.origin.y == -1.f && k.size.width == -1.f &&
           k.size.height == -1.f;
}

// The fractions of an anchor code, y up.
struct Anchor {
    double fx;
    double fy;
};

}  // namespace

// ----- sizes and areas -----

trellis::Size zen_design_size() {
    trellis::Size design = director().designSize();
    if (design.width == 0.f || design.height == 0.f) {
        zen_msg_gbk(nullptr, "%s", kCallFirst);
        zen_msg_gbk(nullptr, "%s", kDesignCall);
        // Control returns here after the end is requested, so the caller still receives the zero
        // size.
        director().end();
    }
    return design;
}

trellis::Vec2 zen_design_mm() {
    trellis::Size design = zen_design_size();
    return {design.width * 0.5f, design.height * 0.5f};
}

trellis::Size zen_frame_size() {
    trellis::Size frame = director().frameSize();
    if (frame.width == 0.f || frame.height == 0.f) {
        zen_msg_gbk(nullptr, "%s", kCallFirst);
        zen_msg_gbk(nullptr, "%s", kFrameCall);
        zen_msg_gbk(nullptr, "%s", kNoLandscapeCall);
        director().end();
    }
    return frame;
}

trellis::Size zen_screen_winsize() {
    return director().frameSize();
}

trellis::Vec2 zen_view_origin() {
    zen_init();
    return director().visibleOrigin();
}

trellis::Size zen_view_size() {
    zen_init();
    return director().visibleSize();
}

float zen_view_width() {
    return zen_view_size().width;
}

float zen_view_height() {
    return zen_view_size().height;
}

// Each axis is limited on its own, so the area need not keep the screen's proportions: a 768 x
// 1366 view with a 768 x 1280 maximum gives 768 x 1280. While the maximum is still -1, the result
// would be -1 too.
trellis::Size zen_pos_size() {
    trellis::Size size = zen_view_size();
    if (size.width > settings.maxPosSize.width) size.width = settings.maxPosSize.width;
    if (size.height > settings.maxPosSize.height) size.height = settings.maxPosSize.height;
    return size;
}

trellis::Vec2 zen_pos_origin() {
    trellis::Size view = zen_view_size();
    // The band height is in frame pixels, so it is turned into a share of the frame and then into
    // design points. A 100-pixel band on a 1920-pixel frame with a visible height of 1280 takes
    // about 66.7 points. With a maximum height of 1000 the lower margin becomes about 106.7
    // instead of 140, so the area moves down by half the band.
    if (zen_key_tips_is_showing()) {
        view.height -= __zen_ad_get_height_in_win_size() / zen_frame_size().height * view.height;
    }
    float ox = view.width > settings.maxPosSize.width
                   ? (view.width - settings.maxPosSize.width) * 0.5f
                   : 0.f;
    float oy = view.height > settings.maxPosSize.height
                   ? (view.height - settings.maxPosSize.height) * 0.5f
                   : 0.f;
    return zen_view_origin() + trellis::Vec2(ox, oy);
}

float zen_pos_width() {
    return zen_pos_size().width;
}

float zen_pos_height() {
    return zen_pos_size().height;
}

// ----- layout settings -----

void zen_set_content_rect(float x, float y, float width, float height) {
    bindSettingsToEngineRun();
    settings.content = trellis::Rect(x, y, width, height);
}

trellis::Rect zen_get_content_rect() {
    return settings.content;
}

void zen_set_max_pos_size(float width, float height) {
    bindSettingsToEngineRun();
    settings.maxPosSize = trellis::Size(width, height);
    settings.autoMaxPosSize = false;
}

void zen_use_old_pos_rect() {
    bindSettingsToEngineRun();
    settings.oldPosRect = true;
}

// Leaves the automatic mode on, so a later call can pick up a changed visible size. After
// zen_set_max_pos_size this does nothing until the settings are reset, which keeps an explicit
// maximum from being overwritten.
void zen_set_auto_max_pos_size() {
    if (!settings.autoMaxPosSize) return;
    bindSettingsToEngineRun();
    settings.maxPosSize = zen_view_size();
}

// A rectangle set earlier is kept, whether it came from a caller or from a previous run of this
// function, while the automatic maximum is refreshed on each call. The two special canvases are
// matched exactly; any other design size maps its whole canvas.
void zen_content_size_pos_init() {
    if (contentRectUnset()) {
        trellis::Size design = zen_design_size();
        if (design.width == 768.f && design.height == 1280.f) {
            zen_set_content_rect(24.f, 0.f, 720.f, settings.oldPosRect ? 934.f : 1024.f);
        } else if (design.width == 1280.f && design.height == 768.f) {
            zen_set_content_rect(128.f, 0.f, 1024.f, settings.oldPosRect ? 620.f : 720.f);
        } else {
            zen_set_content_rect(0.f, 0.f, design.width, design.height);
        }
    }
    zen_set_auto_max_pos_size();
}

// ----- fraction forms -----

trellis::Vec2 zen_layer_at(trellis::Size size, double fx, double fy, trellis::Vec2 origin) {
    return origin +
           trellis::Vec2(static_cast<float>(fx) * size.width, static_cast<float>(fy) * size.height);
}

trellis::Vec2 zen_view_at(double fx, double fy) {
    return zen_layer_at(zen_view_size(), fx, fy, zen_view_origin());
}

// Works in double and rounds once at the end, while zen_layer_at narrows the fractions first, so
// the two can differ in the last digits for the same area.
trellis::Vec2 zen_pos_at(double fx, double fy) {
    trellis::Vec2 p = zen_pos_origin();
    trellis::Size a = zen_pos_size();
    return {static_cast<float>(p.x + fx * a.width), static_cast<float>(p.y + fy * a.height)};
}

// Takes the point's fraction of the content rectangle and applies it to the position area, without
// clamping points outside. With content (24, 0, 720, 1024) and a 768 x 1280 area at the origin,
// canvas point (384, 512) is halfway on both axes and lands at (384, 640). A content width or
// height of 0 would divide by zero.
trellis::Vec2 zen_pos(double x, double y) {
    trellis::Vec2 p = zen_pos_origin();
    trellis::Size a = zen_pos_size();
    const trellis::Rect& k = settings.content;
    return {static_cast<float>(p.x + a.width * (x - k.origin.x) / k.size.width),
            static_cast<float>(p.y + a.height * (y - k.origin.y) / k.size.height)};
}

trellis::Vec2 zen_pos(trellis::Vec2 p) {
    return zen_pos(p.x, p.y);
}

// ----- anchored families -----

namespace {

trellis::Vec2 layerAnchored(Anchor f, trellis::Size size, double dx, double dy,
                            trellis::Vec2 origin) {
    return origin + trellis::Vec2(static_cast<float>(f.fx * size.width + dx),
                                  static_cast<float>(f.fy * size.height + dy));
}

trellis::Vec2 viewAnchoredRelate(Anchor f, double dx, double dy) {
    return zen_view_at(f.fx, f.fy) + trellis::Vec2(static_cast<float>(dx), static_cast<float>(dy));
}

// The offset scales with the area on each axis: with a design width of 768 and a position width of
// 720, dx = 64 moves the point by 60. The design size must not be zero, since it is the divisor.
trellis::Vec2 posAnchored(Anchor f, double dx, double dy) {
    trellis::Vec2 p = zen_pos_origin();
    trellis::Size a = zen_pos_size();
    trellis::Size d = zen_design_size();
    return {static_cast<float>(p.x + f.fx * a.width + dx * a.width / d.width),
            static_cast<float>(p.y + f.fy * a.height + dy * a.height / d.height)};
}

trellis::Vec2 posAnchoredRelate(Anchor f, double dx, double dy) {
    return posAnchored(f, 0.0, 0.0) + trellis::Vec2(static_cast<float>(dx), static_cast<float>(dy));
}

void anchorNode(Anchor f, trellis::Node* node) {
    if (!node) return;
    node->setAnchorPoint(trellis::Vec2(static_cast<float>(f.fx), static_cast<float>(f.fy)));
    // Makes the position refer to the anchor just set; a node left ignoring its anchor would not
    // be placed by it.
    node->setIgnoreAnchorPointForPosition(false);
}

}  // namespace

// Generates the five functions of one anchor code from a single pair of fractions, so a code means
// the same place in each family. The codes used below must match those declared in the header, and
// the signatures must stay in step with it.
#define ZEN_LAYOUT_DEFINE_ANCHOR(code, fx, fy)                               \
    trellis::Vec2 zen_layer_##code(trellis::Size size, double dx, double dy, \
                                   trellis::Vec2 origin) {                   \
        return layerAnchored({fx, fy}, size, dx, dy, origin);                \
    }                                                                        \
    trellis::Vec2 zen_view_##code##_relate(double dx, double dy) {           \
        return viewAnchoredRelate({fx, fy}, dx, dy);                         \
    }                                                                        \
    trellis::Vec2 zen_pos_##code(double dx, double dy) {                     \
        return posAnchored({fx, fy}, dx, dy);                                \
    }                                                                        \
    trellis::Vec2 zen_pos_##code##_relate(double dx, double dy) {            \
        return posAnchoredRelate({fx, fy}, dx, dy);                          \
    }                                                                        \
    void zen_anchor_##code(trellis::Node* node) {                            \
        anchorNode({fx, fy}, node);                                          \
    }

ZEN_LAYOUT_DEFINE_ANCHOR(lt, 0.0, 1.0)
ZEN_LAYOUT_DEFINE_ANCHOR(lm, 0.0, 0.5)
ZEN_LAYOUT_DEFINE_ANCHOR(lb, 0.0, 0.0)
ZEN_LAYOUT_DEFINE_ANCHOR(mt, 0.5, 1.0)
ZEN_LAYOUT_DEFINE_ANCHOR(mm, 0.5, 0.5)
ZEN_LAYOUT_DEFINE_ANCHOR(mb, 0.5, 0.0)
ZEN_LAYOUT_DEFINE_ANCHOR(rt, 1.0, 1.0)
ZEN_LAYOUT_DEFINE_ANCHOR(rm, 1.0, 0.5)
ZEN_LAYOUT_DEFINE_ANCHOR(rb, 1.0, 0.0)

#undef ZEN_LAYOUT_DEFINE_ANCHOR

// ----- orientation -----

bool zen_is_landscape() {
    trellis::Size frame = zen_frame_size();
    return frame.width >= frame.height;
}

bool zen_is_portrait() {
    return !zen_is_landscape();
}

void zen_set_landscape(bool /*landscape*/) {}

void zen_set_portrait(bool portrait) {
    zen_set_landscape(!portrait);
}

bool zen_is_ctrl_down_when_start() {
    return false;
}

// ----- scale -----

void zen_set_node_auto_scale(trellis::Node* node, bool byHeight) {
    if (!node) return;
    trellis::Size design = zen_design_size();
    // One side of 1280 is enough to pass; the other side is not checked.
    if (design.width != 1280.f && design.height != 1280.f) {
        zen_msg_gbk(nullptr, "%s", kOnlyFor1280);
        director().end();
        return;
    }
    trellis::Vec2 anchor = node->anchorPoint();
    if (anchor.x != 0.5f || anchor.y != 0.5f) {
        zen_msg_gbk(nullptr, "%s", kAnchorCentred);
        director().end();
        return;
    }
    // The scale is uniform and follows one axis only, so the other may overflow or leave a gap.
    // With a content height of 1024 and a visible height of 1280, byHeight gives 1.25. The content
    // rectangle must be filled in by now, because its -1 marker would produce a negative scale.
    const trellis::Rect& k = settings.content;
    node->setScale(byHeight ? zen_view_height() / k.size.height : zen_view_width() / k.size.width);
}

float zen_get_node_auto_scale(float a, float b) {
    trellis::Size frame = zen_frame_size();
    // Long side over short side, so both orientations give the same value. With a = 0.8 and b = 1,
    // a 4:3 frame gives 1, a ratio of 1.775 gives 0.8, and a ratio of 2 runs past a to about 0.7.
    float r = std::max(frame.width, frame.height) / std::min(frame.width, frame.height);
    return b - (r - 1.3333333f) / 0.44166672f * (b - a);
}

// ----- top band -----

void __zen_ad_set_height_in_win_size(float height) {
    bindSettingsToEngineRun();
    settings.adBandHeight = height;
}

float __zen_ad_get_height_in_win_size() {
    // Zero doubles as the "not set" marker, so a band of no height cannot be requested this way;
    // hiding the key tips is what removes its effect on the position area.
    if (settings.adBandHeight != 0.f) return settings.adBandHeight;
    return zen_frame_size().height == 1024.f ? 90.f : 100.f;
}

// No setter turns the flag on again; it returns to true only when the settings are reset at
// teardown. Until then zen_key_tips_set_show still stores its flag but has no visible effect on
// the layout.
void zen_ad_disable() {
    bindSettingsToEngineRun();
    settings.adEnabled = false;
}

void zen_key_tips_set_show() {
    bindSettingsToEngineRun();
    settings.keyTipsShown = true;
}

void zen_key_tips_set_hide() {
    bindSettingsToEngineRun();
    settings.keyTipsShown = false;
}

bool zen_key_tips_is_showing() {
    return settings.adEnabled && settings.keyTipsShown;
}

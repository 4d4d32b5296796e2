/*
 * Keeps nested clip rectangles in world space, each already cut down to the one beneath it, so the
 * top entry alone is the clip in force. That lets pop restore the outer clip by reapplying the new
 * top, with nothing recomputed. Pushes and pops must pair up in reverse order;
 * s_set_clip_rect_full and s_close_clip_rect form such a pair for a screen-sized clip.
 */
#include "layout/ZenScissorStack.h"

#include <algorithm>

#include "support/zen_diag.h"
#include "support/zen_hooks.h"
#include "trellis/core/director.h"
#include "trellis/core/node.h"

namespace {

ZenScissorStack* sharedStack = nullptr;

constexpr const char* kPopTwice = "GL_SCISSOR_TEST pop twice.";
constexpr const char* kNotNull = "GL_SCISSOR_TEST AssertIsNull.";

}  // namespace

ZenScissorStack* ZenScissorStack::shareZenScissorStack() {
    if (!sharedStack) {
        sharedStack = new ZenScissorStack();
        zen_atexit(&ZenScissorStack::destroyShared, nullptr);
    }
    return sharedStack;
}

void ZenScissorStack::destroyShared(void*) {
    delete sharedStack;
    // Clearing the pointer lets a later shareZenScissorStack call build a new stack instead of
    // returning the deleted one.
    sharedStack = nullptr;
}

void ZenScissorStack::push(const trellis::Node* node, float x, float y, float width, float height) {
    trellis::Vec2 p1{x, y};
    trellis::Vec2 p2{x + width, y + height};
    if (node) {
        p1 = node->convertToWorldSpace(p1);
        p2 = node->convertToWorldSpace(p2);
    }
    // The minimum side of 1 applies before the intersection, so a zero or negative size becomes 1
    // here, yet the outer clip can still cut it to 0.
    trellis::Rect r{p1.x, p1.y, std::max(p2.x - p1.x, 1.f), std::max(p2.y - p1.y, 1.f)};
    if (!rectangles_.empty()) {
        const trellis::Rect& t = rectangles_.back();
        // For example, x from 100 to 300 inside a clip from 200 to 500 leaves 200 to 300, a width
        // of 100.
        float left = std::max(r.minX(), t.minX());
        float bottom = std::max(r.minY(), t.minY());
        float right = std::min(r.maxX(), t.maxX());
        float top = std::min(r.maxY(), t.maxY());
        // Disjoint clips give a zero-size rectangle (nothing drawn), never a negative one.
        r = trellis::Rect{left, bottom, std::max(right - left, 0.f), std::max(top - bottom, 0.f)};
    }
    rectangles_.push_back(r);
    trellis::Director::instance().setScissorRect(r);
}

void ZenScissorStack::pop() {
    if (rectangles_.empty()) {
        zen_msg_utf8(kPopTwice, "%s", kPopTwice);
        return;
    }
    rectangles_.pop_back();
    trellis::Director& director = trellis::Director::instance();
    // An empty stack means no clipping at all, so the scissor is switched off.
    if (rectangles_.empty())
        director.disableScissor();
    else
        director.setScissorRect(rectangles_.back());
}

void ZenScissorStack::AssertIsNull() {
    if (!rectangles_.empty()) zen_msg_utf8(kNotNull, "%s", kNotNull);
}

void s_set_clip_rect_full(const trellis::Node* scene, bool widenHorizontally, float dx, float dw,
                          float dy, float dh) {
    trellis::Director& director = trellis::Director::instance();
    trellis::Vec2 origin = director.visibleOrigin();
    trellis::Size visible = director.visibleSize();
    const trellis::Size window = director.designSize();
    if (widenHorizontally) {
        // With a window 1000 wide and 800 visible, d is 100: the origin moves left by 100 and the
        // width grows back to 1000.
        float d = (window.width - visible.width) * 0.5f;
        origin.x -= d;
        visible.width += 2 * d;
    } else {
        float d = (window.height - visible.height) * 0.5f;
        origin.y -= d;
        visible.height += 2 * d;
    }
    // The shifts leave the size alone, so insetting both sides by 10 takes dx = 10 and dw = 20.
    origin.x += dx;
    visible.width -= dw;
    origin.y += dy;
    visible.height -= dh;
    ZenScissorStack::shareZenScissorStack()->push(scene, origin.x, origin.y, visible.width,
                                                  visible.height);
}

void s_close_clip_rect() {
    ZenScissorStack::shareZenScissorStack()->pop();
}

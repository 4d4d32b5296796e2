// The one process-wide stack of scissor rectangles. Every clip of the framework (clipped
// layers, the scroll view, the slide transitions) pushes here, so nested clips intersect
// instead of overwriting each other.
// Invariant: the director's scissor test is on exactly while the stack is not empty, and the
// rectangle in force is the last one.
#pragma once

#include <cstddef>
#include <vector>

#include "trellis/base/geometry.h"

namespace trellis {
class Node;
}

class ZenScissorStack {
public:
    /// The shared stack, created on first use; its destruction is registered with zen_atexit.
    static ZenScissorStack* shareZenScissorStack();

    /// Pushes (x, y, width, height) given in node's space (null: world space), intersected with
    /// the rectangle in force.
    void push(const trellis::Node* node, float x, float y, float width, float height);
    /// Removes the rectangle in force and restores the previous one; an empty stack shows
    /// "GL_SCISSOR_TEST pop twice." and changes nothing.
    void pop();
    /// Shows "GL_SCISSOR_TEST AssertIsNull." when the stack is not empty (an unbalanced push).
    void AssertIsNull();

    /// Number of rectangles held.
    size_t size() const { return rectangles_.size(); }
    /// True when no rectangle is held.
    bool empty() const { return rectangles_.empty(); }
    /// The rectangle in force, in world coordinates (design points); zero when empty.
    trellis::Rect top() const { return rectangles_.empty() ? trellis::Rect{} : rectangles_.back(); }

private:
    ZenScissorStack() = default;
    static void destroyShared(void* data);

    std::vector<trellis::Rect> rectangles_;  // world space, the last one in force
};

/// Pushes a clip on the shared stack, in scene's space: the visible area widened to the whole
/// window width (widenHorizontally) or height, shifted by dx and dy and shortened by dw and dh
/// (a near-edge inset a with a far-edge inset b is dx = a, dw = a + b).
void s_set_clip_rect_full(const trellis::Node* scene, bool widenHorizontally, float dx, float dw,
                          float dy, float dh);
/// Pops the clip s_set_clip_rect_full pushed.
void s_close_clip_rect();

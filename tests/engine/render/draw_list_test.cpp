// The draw-list recorder: what a renderer records while a list is set, and that a replay
// into another renderer draws the same pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "trellis/render/draw_list.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace {

using trellis::DrawList;

TEST(DrawListRecorder, RecordsScissorChangesAndTheScissorOnAtStart) {
    trellis::FrameBuffer frame(40, 20);
    trellis::Renderer renderer(frame, trellis::Rect(0, 0, 40, 20));
    renderer.enableScissor(trellis::Rect(5, 5, 10, 10));
    DrawList list;
    renderer.setRecorder(&list);
    renderer.fillRect(trellis::AffineTransform::identity(), trellis::Rect(0, 0, 40, 20),
                      {200, 10, 10, 255});
    renderer.disableScissor();
    renderer.fillRect(trellis::AffineTransform::identity(), trellis::Rect(0, 0, 8, 8),
                      {10, 200, 10, 128});
    renderer.setRecorder(nullptr);
    renderer.clear({1, 2, 3, 255});

    ASSERT_EQ(list.commands().size(), 4u);
    EXPECT_EQ(list.commands()[0].kind, DrawList::Kind::EnableScissor);
    EXPECT_EQ(list.commands()[1].kind, DrawList::Kind::FillRect);
    EXPECT_EQ(list.commands()[2].kind, DrawList::Kind::DisableScissor);
    EXPECT_EQ(list.commands()[3].kind, DrawList::Kind::FillRect);

    // Replayed into a renderer without a scissor, the list brings its own.
    trellis::FrameBuffer again(40, 20);
    trellis::Renderer second(again, list.designViewport());
    list.replay(second);
    trellis::FrameBuffer direct(40, 20);
    trellis::Renderer third(direct, trellis::Rect(0, 0, 40, 20));
    third.enableScissor(trellis::Rect(5, 5, 10, 10));
    third.fillRect(trellis::AffineTransform::identity(), trellis::Rect(0, 0, 40, 20),
                   {200, 10, 10, 255});
    third.disableScissor();
    third.fillRect(trellis::AffineTransform::identity(), trellis::Rect(0, 0, 8, 8),
                   {10, 200, 10, 128});
    EXPECT_EQ(std::memcmp(again.data(), direct.data(), 40 * 20 * 4), 0);
    EXPECT_EQ(again.pixel(0, 0).a, 0);      // outside the scissor before it went off
    EXPECT_EQ(again.pixel(10, 10).r, 200);  // inside it
}

}  // namespace

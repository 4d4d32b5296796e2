// Message boxes in the desktop window: each box is drawn over the game's frame as a panel for
// a few seconds (a click on it closes it sooner), one after the other, and the frame loop
// never waits for it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "trellis/services/message_box.h"
#include "trellis/text/system_font.h"

namespace trellis {
class FrameBuffer;
}

namespace pomaria::host {

class WindowMessageBox final : public trellis::MessageBoxSink {
public:
    /// How long a box stays when nobody clicks it, seconds.
    static constexpr double kShowSeconds = 4.0;

    void show(std::string_view title, std::string_view text) override;
    /// Draws the current box over frame; now is the real time in seconds.
    void drawOver(trellis::FrameBuffer& frame, double now);
    /// A click at a frame pixel: closes the current box when it hits it; true when it did.
    bool click(float x, float y);
    /// True while a box is on screen or waiting.
    bool busy() const { return !queue_.empty(); }

private:
    struct Box {
        trellis::TextBitmap text;  // alpha coverage, white text
        double shownAt = -1.0;     // real time it first appeared; -1 until then
        int x = 0, y = 0, w = 0, h = 0;
    };
    void layout(Box& box, const trellis::FrameBuffer& frame) const;

    trellis::SystemFontRenderer fonts_;
    std::deque<Box> queue_;
};

}  // namespace pomaria::host

/*
 * Queues message boxes and paints the front one into the frame's pixels. show() renders the text
 * once and appends a box without drawing it. drawOver() drops an expired front box, starts the
 * next one's time at its first drawing and blends panel and text; click() tests against the
 * rectangle fixed at that first drawing.
 */
#include "desktop/window_message_box.h"

#include <algorithm>
#include <cstdio>

#include "trellis/render/frame_buffer.h"

namespace pomaria::host {

namespace {
constexpr int kPadding = 24;
constexpr int kTextWidth = 560;
// A family with both Latin and CJK glyphs: framework messages are in Chinese.
constexpr const char* kFont = "WenQuanYi Micro Hei";

// Weighted average rounded to the nearest value: alpha 0 keeps dst and 255 gives src. For example,
// blend(100, 20, 215) is (4300 + 4000 + 127) / 255 = 33.
uint8_t blend(uint8_t dst, uint8_t src, int alpha) {
    return static_cast<uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255);
}
}  // namespace

void WindowMessageBox::show(std::string_view title, std::string_view text) {
    std::string body =
        title.empty() ? std::string(text) : std::string(title) + "\n\n" + std::string(text);
    std::fprintf(stderr, "[message box] %s\n", body.c_str());
    trellis::SystemTextStyle style;
    style.fontName = kFont;
    style.pixelSize = 28.f;
    style.boxWidth = kTextWidth;
    style.align = trellis::TextAlign::Center;
    Box box;
    box.text = fonts_.render(body, style, trellis::TextBitmapFormat::Alpha8);
    queue_.push_back(std::move(box));
}

// Centres the panel, cut to the frame when the text is larger. A bitmap 560 wide in a frame 720
// wide gives w = 608 and x = 56.
void WindowMessageBox::layout(Box& box, const trellis::FrameBuffer& frame) const {
    box.w = std::min(frame.width(), box.text.width + 2 * kPadding);
    box.h = std::min(frame.height(), box.text.height + 2 * kPadding);
    box.x = (frame.width() - box.w) / 2;
    box.y = (frame.height() - box.h) / 2;
}

void WindowMessageBox::drawOver(trellis::FrameBuffer& frame, double now) {
    // A waiting box has shownAt -1, so it cannot expire before it has been drawn.
    while (!queue_.empty() && queue_.front().shownAt >= 0 &&
           now - queue_.front().shownAt > kShowSeconds)
        queue_.pop_front();
    if (queue_.empty()) return;
    Box& box = queue_.front();
    if (box.shownAt < 0) {
        box.shownAt = now;
        layout(box, frame);
    }
    for (int y = box.y; y < box.y + box.h; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(frame.row(y));
        for (int x = box.x; x < box.x + box.w; ++x) {
            uint8_t* p = row + x * 4;
            // A dark translucent panel, then the white text on it.
            p[0] = blend(p[0], 20, 215);
            p[1] = blend(p[1], 24, 215);
            p[2] = blend(p[2], 36, 215);
            // In the left and top padding these are negative, starting at -24, so the drawing
            // relies on alphaAt giving 0 outside the bitmap.
            int tx = x - box.x - kPadding, ty = y - box.y - kPadding;
            int a = box.text.alphaAt(tx, ty);
            if (a) {
                p[0] = blend(p[0], 255, a);
                p[1] = blend(p[1], 255, a);
                p[2] = blend(p[2], 255, a);
            }
        }
    }
}

bool WindowMessageBox::click(float x, float y) {
    // A box not drawn yet has no rectangle to hit.
    if (queue_.empty() || queue_.front().shownAt < 0) return false;
    const Box& b = queue_.front();
    if (x < b.x || x >= b.x + b.w || y < b.y || y >= b.y + b.h) return false;
    queue_.pop_front();
    return true;
}

}  // namespace pomaria::host

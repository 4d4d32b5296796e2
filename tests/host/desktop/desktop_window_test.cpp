/*
 * Checks the desktop window against a real display, and the message boxes drawn into a frame
 * without one. A frame of known colours goes to the window and is read back, then clicks and SDL
 * events go in and come out of pollEvents as game events. The SDL events are pushed onto the queue
 * first and seen only at the next poll, so each step drains the queue before the next one pushes.
 */
#include "desktop/desktop_window.h"
#include "desktop/window_message_box.h"
#include "trellis/render/frame_buffer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

namespace pomaria::host {
namespace {

bool haveDisplay() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// A frame whose left half is red and right half blue, top row first.
std::vector<uint8_t> splitFrame(int w, int h) {
    // Four bytes a pixel, rows packed with no padding; the size is widened before multiplying so
    // that it is not computed in int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            bool left = x < w / 2;
            p[0] = left ? 230 : 20;
            p[1] = 30;
            p[2] = left ? 20 : 230;
            p[3] = 255;
        }
    return px;
}

TEST(DesktopWindow, ShowsFramesReadsThemBackAndTurnsClicksIntoTouches) {
    if (!haveDisplay()) GTEST_SKIP() << "no display (the test command runs this under Xvfb)";
    const int fw = 360, fh = 640;
    DesktopWindow window(fw, fh, "Pomaria smoke test");
    ASSERT_TRUE(window.isOpen()) << window.error();

    auto frame = splitFrame(fw, fh);
    for (int i = 0; i < 3; ++i) {
        window.pollEvents();
        window.present(frame.data());
    }
    int w = 0, h = 0;
    // The size read back is the window's own, so the samples are taken at a quarter and three
    // quarters of it. At 360 wide that is x = 90 and 270, far from the colour edge at 180.
    auto shown = window.readWindowPixels(&w, &h);
    ASSERT_FALSE(shown.empty());
    auto at = [&](int x, int y) { return &shown[(static_cast<size_t>(y) * w + x) * 4]; };
    const uint8_t* left = at(w / 4, h / 2);
    const uint8_t* right = at(3 * w / 4, h / 2);
    // The limits leave room for small colour changes (230 must stay above 200, 20 below 60) yet
    // fail if red and blue are swapped.
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
    EXPECT_LT(right[0], 60);
    EXPECT_GT(right[2], 200);

    window.injectClick(90.f, 500.f);
    std::vector<DesktopEvent> touches;
    // Other kinds are passed over, since a real window can report events of its own between the
    // clicks.
    for (auto& e : window.pollEvents())
        if (e.kind == DesktopEvent::Kind::TouchDown || e.kind == DesktopEvent::Kind::TouchUp)
            touches.push_back(e);
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].kind, DesktopEvent::Kind::TouchDown);
    EXPECT_EQ(touches[1].kind, DesktopEvent::Kind::TouchUp);
    EXPECT_NEAR(touches[0].x, 90.f, 2.f);
    EXPECT_NEAR(touches[0].y, 500.f, 2.f);

    // A finger still down when focus goes is cancelled before the game hears of the background.
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    SDL_PushEvent(&press);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    // Two pushed events must give exactly these three kinds, in this order.
    std::vector<DesktopEvent::Kind> kinds;
    for (auto& e : window.pollEvents()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<DesktopEvent::Kind>{DesktopEvent::Kind::TouchDown,
                                                      DesktopEvent::Kind::TouchCancel,
                                                      DesktopEvent::Kind::Background}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    bool sawQuit = false;
    for (auto& e : window.pollEvents()) sawQuit |= e.kind == DesktopEvent::Kind::Quit;
    EXPECT_TRUE(sawQuit);
}

TEST(WindowMessageBox, DrawsOverTheFrameWithoutWaitingAndClosesOnClickOrTime) {
    trellis::FrameBuffer frame(360, 640);
    frame.fill({200, 200, 200, 255});
    WindowMessageBox boxes;
    // Two boxes are queued, so closing the first must leave the second waiting.
    boxes.show("", "not Props!");
    boxes.show("title", "second");
    boxes.drawOver(frame, 10.0);
    // The panel darkens the middle; a corner stays as the game drew it.
    EXPECT_LT(frame.pixel(180, 320).r + 0, 200);
    EXPECT_EQ(frame.pixel(2, 2), (trellis::Color4B{200, 200, 200, 255}));
    // The frame is filled with 200 and the panel only darkens it, so a red value above 230 can
    // come only from the text.
    int bright = 0;
    for (int y = 280; y < 360; ++y)
        for (int x = 0; x < 360; ++x) bright += frame.pixel(x, y).r > 230;
    EXPECT_GT(bright, 20) << "the text is drawn in white on the panel";

    // A click beside the panel is not taken and closes nothing; one on the panel closes the first
    // box only.
    EXPECT_FALSE(boxes.click(2.f, 2.f));
    EXPECT_TRUE(boxes.click(180.f, 320.f));
    EXPECT_TRUE(boxes.busy());
    boxes.drawOver(frame, 11.0);
    // The second box, drawn at 11.0, is never clicked: a tenth of a second past its showing time
    // it must be gone.
    boxes.drawOver(frame, 11.0 + WindowMessageBox::kShowSeconds + 0.1);
    EXPECT_FALSE(boxes.busy());
}

}  // namespace
}  // namespace pomaria::host

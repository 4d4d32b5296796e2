/*
 * Runs the game in a desktop window from set-up to shutdown. The window comes first, then audio,
 * message boxes, director, renderer and bridge, and only then the launch callback, which may use
 * them all. Each turn of the loop passes input to the dialogs or the director, advances the
 * engine, updates the bridge and presents the frame. The services are locals, so the director is
 * destroyed before they go out of scope.
 */
#include "desktop/desktop_app.h"

#include <SDL.h>

#include <cstdio>
#include <memory>

#include "bridge/desktop_bridge.h"
#include "desktop/desktop_window.h"
#include "desktop/mixer_audio.h"
#include "desktop/window_message_box.h"
#include "trellis/base/clock.h"
#include "trellis/core/director.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/services/audio_engine.h"
#include "trellis/services/message_box.h"

namespace pomaria::host {

using trellis::Director;

namespace {

// Message boxes are asked before the bridge because they are drawn over it, so a click goes to
// what is on top. Quit only sets the flag; the rest of the polled batch is still delivered.
void deliver(const DesktopEvent& e, Director& d, WindowMessageBox& boxes, DesktopBridge& bridge,
             bool& quit) {
    using Kind = DesktopEvent::Kind;
    // A click on a message box closes it, and one on the bridge's dialogs or ad cards goes to
    // them; neither reaches the game.
    if (e.kind == Kind::TouchDown && e.touchId == 0 &&
        (boxes.click(e.x, e.y) || bridge.click(e.x, e.y)))
        return;
    trellis::TouchSample sample{e.touchId, {e.x, e.y}};
    switch (e.kind) {
        case Kind::TouchDown:
            d.handleTouches(trellis::TouchPhase::Began, {sample});
            break;
        case Kind::TouchMove:
            d.handleTouches(trellis::TouchPhase::Moved, {sample});
            break;
        case Kind::TouchUp:
            d.handleTouches(trellis::TouchPhase::Ended, {sample});
            break;
        case Kind::TouchCancel:
            d.handleTouches(trellis::TouchPhase::Cancelled, {sample});
            break;
        case Kind::Back:
            d.handleBackKey();
            break;
        case Kind::Background:
            d.notifyDidEnterBackground();
            break;
        case Kind::Foreground:
            d.notifyWillEnterForeground();
            break;
        case Kind::Quit:
            quit = true;
            break;
    }
}

}  // namespace

int runDesktop(int frameWidth, int frameHeight, const std::function<bool()>& launch) {
    DesktopWindow window(frameWidth, frameHeight, "Pomaria");
    if (!window.isOpen()) {
        std::fprintf(stderr, "pomaria: %s\n", window.error().c_str());
        return -1;
    }
    MixerAudioEngine audio;
    trellis::ScopedAudioEngine audioInstalled(audio);
    WindowMessageBox boxes;
    trellis::ScopedMessageBoxSink boxesInstalled(boxes);

    trellis::setEngineClock(nullptr);  // the real clock
    Director& d = Director::instance();
    d.setFrameSize({static_cast<float>(frameWidth), static_cast<float>(frameHeight)});
    d.setDesignResolution({768.f, 1280.f}, trellis::ResolutionPolicy::NoBorder);
    d.resetFrameClock();
    trellis::FrameBuffer frame(frameWidth, frameHeight);
    trellis::FrameBuffer shown(frameWidth, frameHeight);
    // The visible rectangle is read here, so the frame size and design resolution have to be set
    // before the renderer is made.
    trellis::Renderer renderer(frame, d.view().visibleRect());
    d.setRenderer(&renderer);
    DesktopBridge bridge;  // the host services; uninstalled when it goes
    ZenAdmobNative::init(&bridge);
    if (!launch()) {
        std::fprintf(stderr, "pomaria: the game did not launch\n");
        // The renderer is a local, so the director must let go of it before this function returns.
        d.setRenderer(nullptr);
        Director::destroyInstance();
        return 1;
    }

    bool quit = false;
    // Integer division gives 16 ms, so a frame that took 5 ms waits another 11.
    const Uint32 frameMs = 1000 / 60;
    while (!quit) {
        Uint32 start = SDL_GetTicks();
        for (const DesktopEvent& e : window.pollEvents()) deliver(e, d, boxes, bridge, quit);
        if (quit || !d.mainLoop()) break;
        // Runs after the engine's step and before busy() is asked, so a dialog opened or closed in
        // this turn shows in this frame.
        bridge.update();
        if (boxes.busy() || bridge.busy()) {
            // Boxes go over a copy: while the frame loop is stopped the engine's frame is not
            // redrawn, and a box blended into it would stay after it closed.
            shown = frame;
            bridge.drawOver(shown);
            boxes.drawOver(shown, SDL_GetTicks() / 1000.0);
            window.present(shown.data());
        } else {
            window.present(frame.data());
        }
        // Unsigned subtraction stays right even when the tick counter wraps to zero between the
        // two readings.
        Uint32 spent = SDL_GetTicks() - start;
        if (spent < frameMs) SDL_Delay(frameMs - spent);
    }
    // Detached first, then destroyed while audio, boxes and bridge still exist, since tearing down
    // scenes may call on them.
    d.setRenderer(nullptr);
    Director::destroyInstance();
    return 0;
}

}  // namespace pomaria::host

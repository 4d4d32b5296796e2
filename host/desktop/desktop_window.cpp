/*
 * Shows the engine's RGBA frames in an SDL window and turns mouse and keyboard input into the
 * events of a touch device. The constructor opens everything or leaves window_ null with the
 * reason in error_. SDL's logical size ties the two directions together: it scales the frame into
 * the window and maps the mouse back to frame pixels. pollEvents keeps the press state between
 * calls, so that a finger that went down later goes up or is cancelled.
 */
#include "desktop/desktop_window.h"

#include <SDL.h>

#include <algorithm>
#include <string>

namespace pomaria::host {

DesktopWindow::DesktopWindow(int frameWidth, int frameHeight, const std::string& title)
    : frameWidth_(frameWidth), frameHeight_(frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0) {
        error_ = "frame size must be positive";
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = SDL_GetError();
        return;
    }
    // When no display answers, SDL falls back to a driver that draws nowhere; a window there
    // is no window, and nobody could ever close it.
    const char* driver = SDL_GetCurrentVideoDriver();
    // This is checked after initialisation because only then is it known which driver SDL picked.
    if (!driverShowsWindows(driver)) {
        error_ = std::string("no display answers (SDL chose its \"") + (driver ? driver : "") +
                 "\" video driver, which shows nothing)";
        return;
    }
    // Fit the phone's portrait frame into 90% of the screen, keeping its aspect ratio.
    int winW = frameWidth, winH = frameHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        // The tighter side decides. A 768 x 1280 frame on a usable area of 1920 x 1045 gives
        // factors 2.25 and about 0.735, so the window is 564 x 940. The cap at 1 keeps a small
        // frame from being enlarged.
        float fit = std::min(0.9f * usable.w / frameWidth, 0.9f * usable.h / frameHeight);
        fit = std::min(fit, 1.0f);
        winW = std::max(1, static_cast<int>(frameWidth * fit));
        winH = std::max(1, static_cast<int>(frameHeight * fit));
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW,
                               winH, SDL_WINDOW_RESIZABLE);
    if (!window_) {
        error_ = SDL_GetError();
        return;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    // The software renderer is the fallback when none with vsync can be made; the run loop then
    // paces itself by its own delay.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error_ = SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return;
    }
    // SDL reads this hint when a texture is created, so it must come before SDL_CreateTexture to
    // have the frame scaled smoothly.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_RenderSetLogicalSize(renderer_, frameWidth, frameHeight);
    // On little-endian machines ABGR8888 lies in memory as R, G, B, A bytes, the order present
    // receives. Streaming access suits a texture that is rewritten each frame.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                 frameWidth, frameHeight);
    if (!texture_) {
        error_ = SDL_GetError();
        // Undoes the steps in reverse and clears the pointers, so the destructor doesn't free them
        // twice and the later methods return early.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

DesktopWindow::~DesktopWindow() {
    // The texture goes first because destroying a renderer also frees its textures, and the
    // renderer goes before the window it draws to.
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Compares without regard to case; a null or empty name counts as showing nothing.
bool DesktopWindow::driverShowsWindows(const char* driver) {
    if (!driver || !*driver) return false;
    return SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0;
}

// Over the black bars beside the frame the position lies outside it, for example at x = -20, and
// is clamped to the edge. A drag that leaves the picture thus stays a valid touch.
void DesktopWindow::mapToFrame(int windowX, int windowY, float* fx, float* fy) const {
    // With a logical size set, SDL reports mouse positions in frame pixels already.
    *fx = std::clamp(static_cast<float>(windowX), 0.f, static_cast<float>(frameWidth_));
    *fy = std::clamp(static_cast<float>(windowY), 0.f, static_cast<float>(frameHeight_));
}

// The second finger mirrors the mouse through the frame's centre: in a 768 x 1280 frame, (200,
// 300) puts it at (568, 980). Moving the mouse away from the centre spreads the two fingers.
void DesktopWindow::pushFingers(DesktopEvent::Kind kind, float fx, float fy,
                                std::vector<DesktopEvent>& out) {
    out.push_back({kind, 0, fx, fy});
    if (pinching_) out.push_back({kind, 1, frameWidth_ - fx, frameHeight_ - fy});
}

std::vector<DesktopEvent> DesktopWindow::pollEvents() {
    std::vector<DesktopEvent> out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        float fx = 0, fy = 0;
        switch (e.type) {
            case SDL_QUIT:
                out.push_back({DesktopEvent::Kind::Quit});
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // A finger still down when the window loses focus never comes up here.
                    if (mouseDown_) {
                        // The cancel uses the last known position, as a focus event carries none,
                        // and goes out before Background so the game drops the touch before it is
                        // paused. The later button release is then ignored because mouseDown_ is
                        // false.
                        pushFingers(DesktopEvent::Kind::TouchCancel, lastX_, lastY_, out);
                        mouseDown_ = false;
                        pinching_ = false;
                    }
                    out.push_back({DesktopEvent::Kind::Background});
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    out.push_back({DesktopEvent::Kind::Foreground});
                else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    out.push_back({DesktopEvent::Kind::Quit});
                break;
            case SDL_KEYDOWN:
                // Key repeats are skipped, so holding Escape gives one Back.
                if (e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat)
                    out.push_back({DesktopEvent::Kind::Back});
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT || mouseDown_) break;
                mouseDown_ = true;
                // Ctrl is read only at the press and the answer is kept until release. Letting go
                // of the key midway therefore can't leave the second finger down for good.
                pinching_ = (SDL_GetModState() & KMOD_CTRL) != 0;
                mapToFrame(e.button.x, e.button.y, &fx, &fy);
                lastX_ = fx, lastY_ = fy;
                pushFingers(DesktopEvent::Kind::TouchDown, fx, fy, out);
                break;
            case SDL_MOUSEMOTION:
                if (!mouseDown_) break;
                mapToFrame(e.motion.x, e.motion.y, &fx, &fy);
                lastX_ = fx, lastY_ = fy;
                pushFingers(DesktopEvent::Kind::TouchMove, fx, fy, out);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
                mapToFrame(e.button.x, e.button.y, &fx, &fy);
                pushFingers(DesktopEvent::Kind::TouchUp, fx, fy, out);
                // Cleared after pushFingers, which needs pinching_ to lift the second finger too.
                mouseDown_ = false;
                pinching_ = false;
                break;
            default:
                break;
        }
    }
    return out;
}

void DesktopWindow::present(const uint8_t* rgba) {
    // Without a working window or pixels this does nothing.
    if (!renderer_ || !texture_ || !rgba) return;
    SDL_UpdateTexture(texture_, nullptr, rgba, frameWidth_ * 4);
    // The clear paints the bars black where the window's shape differs from the frame's.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

// Returns the window's real output, bars included, so its size can differ from the frame's. An
// empty vector means failure, and width and height are then left untouched.
std::vector<uint8_t> DesktopWindow::readWindowPixels(int* width, int* height) {
    std::vector<uint8_t> pixels;
    if (!renderer_) return pixels;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return pixels;
    pixels.resize(static_cast<size_t>(w) * h * 4);
    // Reading back ignores the logical size: the viewport has to be the whole output.
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    int rc =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), w * 4);
    // Restored before the result is checked, so a failed read doesn't leave later frames and mouse
    // positions unscaled.
    SDL_RenderSetLogicalSize(renderer_, frameWidth_, frameHeight_);
    if (rc != 0) return {};
    *width = w;
    *height = h;
    return pixels;
}

// Only queues a press and a release; pollEvents turns them into touches on its next call.
void DesktopWindow::injectClick(float frameX, float frameY) {
    if (!window_ || !renderer_) return;
    // Pushed mouse events pass the renderer's logical-size watch like real ones, so they are
    // given in window coordinates.
    float sx = 1.f, sy = 1.f;
    SDL_Rect vp;
    SDL_RenderGetScale(renderer_, &sx, &sy);
    SDL_RenderGetViewport(renderer_, &vp);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.windowID = SDL_GetWindowID(window_);
    // Reverses SDL's mapping: with a scale of 0.5 and a viewport offset of 100, frame x 200
    // becomes window x 150, which SDL maps back to 150 / 0.5 - 100 = 200.
    e.button.x = static_cast<int>((frameX + vp.x) * sx);
    e.button.y = static_cast<int>((frameY + vp.y) * sy);
    SDL_PushEvent(&e);
    // The same structure can be reused because SDL_PushEvent copies the event into the queue.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

}  // namespace pomaria::host

// The desktop window: shows the engine's frame buffer in a portrait SDL2 window scaled to fit
// the screen and turns the mouse, the keyboard and the window's focus into the engine's input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pomaria::host {

/// One input event, in frame pixels (x right, y down, 0..frame size).
struct DesktopEvent {
    enum class Kind {
        TouchDown,
        TouchMove,
        TouchUp,
        TouchCancel,
        Back,
        Background,
        Foreground,
        Quit
    };
    Kind kind = Kind::Quit;
    int touchId = 0;
    float x = 0.f;
    float y = 0.f;
};

/// An SDL2 window of a phone's frame size. The mouse is finger 0; holding Ctrl while pressing
/// adds finger 1 mirrored about the frame's centre, so dragging pinches. Escape is the back key.
class DesktopWindow {
public:
    /// Opens a window for a frame of frameWidth x frameHeight pixels; check isOpen().
    DesktopWindow(int frameWidth, int frameHeight, const std::string& title);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    /// True when the window and its renderer were created.
    bool isOpen() const { return window_ != nullptr; }
    /// The reason the window could not open.
    const std::string& error() const { return error_; }
    /// False for SDL's video drivers that draw nowhere ("offscreen", "dummy") and for none.
    static bool driverShowsWindows(const char* driver);
    /// Takes every pending event from the system, in order.
    std::vector<DesktopEvent> pollEvents();
    /// Shows one frame: rgba holds frameHeight rows of frameWidth pixels, top row first.
    void present(const uint8_t* rgba);
    /// Reads back what the window shows, as RGBA rows top first (empty on failure).
    std::vector<uint8_t> readWindowPixels(int* width, int* height);
    /// Moves the mouse and clicks at a frame pixel, as a person would (used by the smoke test).
    void injectClick(float frameX, float frameY);

private:
    void mapToFrame(int windowX, int windowY, float* fx, float* fy) const;
    void pushFingers(DesktopEvent::Kind kind, float fx, float fy, std::vector<DesktopEvent>& out);

    int frameWidth_;
    int frameHeight_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::string error_;
    bool mouseDown_ = false;
    float lastX_ = 0.f, lastY_ = 0.f;  // where finger 0 was last seen, frame pixels
    bool pinching_ = false;
};

}  // namespace pomaria::host

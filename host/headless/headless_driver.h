// The headless driver: runs the engine without a display on a virtual clock, steps frames at
// 60 per second, injects touches (in design points) and the back key, sends background and
// foreground events, and answers what tests ask about the scene graph.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "trellis/base/clock.h"
#include "trellis/base/geometry.h"
#include "trellis/core/application.h"
#include "trellis/core/director.h"

namespace trellis {
class FrameBuffer;
class Node;
class Renderer;
class Scene;
}  // namespace trellis

namespace pomaria::host {

class InputRecorder;
struct RecordedInput;

class HeadlessDriver {
public:
    /// Frames per second of advance().
    static constexpr int kFramesPerSecond = 60;

    /// Starts a fresh director on a virtual clock with the given frame size in pixels and the
    /// 768 x 1280 no-border design resolution.
    explicit HeadlessDriver(trellis::Size frame = {720.f, 1280.f});
    /// Tears the director down (its teardown hooks run) and restores the real clock.
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    /// The director being driven.
    trellis::Director& director() { return trellis::Director::instance(); }
    /// The virtual clock the engine reads.
    trellis::VirtualClock& clock() { return *clock_; }

    /// Hands the application delegate to the director and tells it the launch has finished;
    /// returns what the delegate answered.
    bool launch(std::unique_ptr<trellis::ApplicationDelegate> app);

    /// Advances the clock by 1/60 s and runs one frame; false once the program has ended.
    bool stepFrame();
    /// Steps whole frames covering seconds (rounded to the nearest frame); returns the number
    /// of frames run (fewer when the program ends).
    int advance(double seconds);
    /// Steps frames count times.
    int stepFrames(int count);

    /// One finger goes down at a design point.
    void touchDown(int id, trellis::Vec2 point);
    /// One finger moves to a design point.
    void touchMove(int id, trellis::Vec2 point);
    /// One finger goes up at a design point.
    void touchUp(int id, trellis::Vec2 point);
    /// The host cancels one finger.
    void touchCancel(int id);
    /// Several fingers go down together (one event).
    void touchesDown(const std::vector<std::pair<int, trellis::Vec2>>& fingers);
    /// Several fingers move together (one event).
    void touchesMove(const std::vector<std::pair<int, trellis::Vec2>>& fingers);
    /// Several fingers go up together (one event).
    void touchesUp(const std::vector<std::pair<int, trellis::Vec2>>& fingers);
    /// Finger 0 down and up at a point, one frame apart.
    void tap(trellis::Vec2 point);
    /// Finger 0 down at from, moves in steps (one frame apart) to to, and up there.
    void drag(trellis::Vec2 from, trellis::Vec2 to, int steps = 8);

    /// Presses the back key.
    void backKey();
    /// The program goes to the background.
    void enterBackground();
    /// The program comes back to the foreground.
    void enterForeground();

    /// Every input sent from now on (touches, back key, background, foreground) is also
    /// written to recorder, with the frames stepped before it; null stops recording. The
    /// recorder is not owned and must outlive its use.
    void setRecorder(InputRecorder* recorder) { recorder_ = recorder; }
    /// Sends one recorded input as it was sent (and records it again when recording).
    void sendInput(const RecordedInput& input);

    /// The running scene (null before the first frame).
    trellis::Scene* runningScene() const;
    /// Follows tags from the running scene down (first child with each tag); null when a tag
    /// along the path is missing.
    trellis::Node* nodeByTagPath(std::initializer_list<int> tags) const;
    /// The same from a given node.
    static trellis::Node* nodeByTagPath(trellis::Node* from, const std::vector<int>& tags);
    /// Draws every following frame off screen into a frame buffer of the frame size.
    void enableRendering();
    /// The frame buffer drawn into (null until rendering is enabled).
    trellis::FrameBuffer* frameBuffer() const { return frameBuffer_.get(); }
    /// The renderer drawing into it (null until rendering is enabled).
    trellis::Renderer* renderer() const { return renderer_.get(); }
    /// Saves the last drawn frame as PNG; false (with a log line) when rendering is off or
    /// the file cannot be written.
    bool saveScreenshot(const std::string& path) const;

    /// Draws the running scene as it stands now, without stepping time, into a fresh frame
    /// buffer of the frame size and saves it as PNG; false (with a log line) when nothing is
    /// shown yet or the file cannot be written.
    bool saveCurrentFrame(const std::string& path);

    /// One line on memory: the process's peak resident size beside its goal, the texture
    /// cache's textures and bytes (now and at most), every live texture's bytes (now and at
    /// most), the frame buffers' bytes (now and at most: the driver's own and those screenshots
    /// draw into) and the renderer's resampled sprites (now and at most).
    std::string memoryReport() const;
    /// The most resident memory a run should take, in bytes: 1.5 times the most bytes the
    /// texture cache has held, plus the most bytes the frame buffers have held at once.
    size_t memoryGoalBytes() const;

    /// True once the program asked to end.
    bool hasEnded() const;
    /// Frames stepped so far.
    int framesStepped() const { return frames_; }

private:
    void send(trellis::TouchPhase phase, const std::vector<std::pair<int, trellis::Vec2>>& fingers);
    void recordKey(int kind);

    std::shared_ptr<trellis::VirtualClock> clock_;
    std::unique_ptr<trellis::FrameBuffer> frameBuffer_;
    std::unique_ptr<trellis::Renderer> renderer_;
    int frames_ = 0;
    InputRecorder* recorder_ = nullptr;
};

}  // namespace pomaria::host

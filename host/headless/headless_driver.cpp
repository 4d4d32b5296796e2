/*
 * Drives the engine's director frame by frame on a virtual clock, so time moves only when a frame
 * is stepped or the clock is changed directly. Touches meet in send(), which records them if a
 * recorder is set and then hands them to the director; the key and background events follow the
 * same order. Rendering is optional: enableRendering() attaches a lasting frame buffer, while
 * saveCurrentFrame() draws into a temporary one. The director is a singleton, so constructing a
 * driver replaces the one in use.
 */
#include "headless/headless_driver.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>

#include "headless/input_recording.h"
#include "trellis/base/log.h"
#include "trellis/core/node.h"
#include "trellis/core/scene.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/render/texture.h"

namespace pomaria::host {

using trellis::Director;
using trellis::TouchPhase;
using trellis::Vec2;

HeadlessDriver::HeadlessDriver(trellis::Size frame)
    : clock_(std::make_shared<trellis::VirtualClock>()) {
    // A driver always starts from a fresh engine, whatever ran before it.
    Director::destroyInstance();
    // The virtual clock goes in before instance() builds the new director, so no part of its setup
    // runs on the real clock.
    trellis::setEngineClock(clock_);
    Director& d = Director::instance();
    d.setFrameSize(frame);
    d.setDesignResolution({768.f, 1280.f}, trellis::ResolutionPolicy::NoBorder);
    d.resetFrameClock();
}

HeadlessDriver::~HeadlessDriver() {
    // The director holds a bare pointer to a renderer this driver owns, so it is detached before
    // teardown. The real clock comes back last, which keeps the teardown on virtual time.
    if (Director::hasInstance()) Director::instance().setRenderer(nullptr);
    Director::destroyInstance();
    trellis::setEngineClock(nullptr);
}

bool HeadlessDriver::launch(std::unique_ptr<trellis::ApplicationDelegate> app) {
    Director& d = director();
    d.setApplicationDelegate(std::move(app));
    return d.notifyLaunchFinished();
}

bool HeadlessDriver::stepFrame() {
    // Asked first because instance() would build a new director when none exists.
    if (!Director::hasInstance()) return false;
    Director& d = director();
    if (d.isPurged()) return false;
    // Time moves before the loop runs, so the frame sees its own 1/60 s. The frame is counted even
    // if mainLoop() then returns false, whereas stepFrames() leaves that last one out of its
    // result.
    clock_->advance(1.0 / kFramesPerSecond);
    ++frames_;
    return d.mainLoop();
}

int HeadlessDriver::advance(double seconds) {
    if (seconds <= 0.0) return 0;
    // 0.1 s gives 6 frames and 0.02 s gives 1 (1.2 rounded); 0.005 s gives 0.3, which rounds to
    // none.
    return stepFrames(static_cast<int>(std::lround(seconds * kFramesPerSecond)));
}

int HeadlessDriver::stepFrames(int count) {
    int run = 0;
    for (; run < count; ++run)
        if (!stepFrame()) break;
    return run;
}

void HeadlessDriver::send(TouchPhase phase, const std::vector<std::pair<int, Vec2>>& fingers) {
    // Recorded before delivery, stamped with the number of frames already stepped, so anything the
    // handlers send in turn is recorded after it.
    if (recorder_) {
        using Kind = RecordedInput::Kind;
        RecordedInput input;
        input.frame = frames_;
        input.kind = phase == TouchPhase::Began   ? Kind::Down
                     : phase == TouchPhase::Moved ? Kind::Move
                     : phase == TouchPhase::Ended ? Kind::Up
                                                  : Kind::Cancel;
        input.fingers = fingers;
        recorder_->record(input);
    }
    std::vector<trellis::TouchSample> samples;
    samples.reserve(fingers.size());
    for (auto& [id, p] : fingers) samples.push_back({id, p});
    director().handleTouches(phase, samples, true);
}

void HeadlessDriver::touchDown(int id, Vec2 point) {
    send(TouchPhase::Began, {{id, point}});
}
void HeadlessDriver::touchMove(int id, Vec2 point) {
    send(TouchPhase::Moved, {{id, point}});
}
void HeadlessDriver::touchUp(int id, Vec2 point) {
    send(TouchPhase::Ended, {{id, point}});
}

// The cancel is sent at the finger's last known place, taken from the director's active touches.
// The method returns right after sending, so the loop does not go on over touches the cancel may
// have changed.
void HeadlessDriver::touchCancel(int id) {
    for (trellis::Touch* t : director().activeTouches()) {
        if (t->id() == id) {
            send(TouchPhase::Cancelled, {{id, t->location()}});
            return;
        }
    }
    trellis::logErrorf("headless", "touchCancel: touch %d is not down", id);
}

void HeadlessDriver::touchesDown(const std::vector<std::pair<int, Vec2>>& fingers) {
    send(TouchPhase::Began, fingers);
}
void HeadlessDriver::touchesMove(const std::vector<std::pair<int, Vec2>>& fingers) {
    send(TouchPhase::Moved, fingers);
}
void HeadlessDriver::touchesUp(const std::vector<std::pair<int, Vec2>>& fingers) {
    send(TouchPhase::Ended, fingers);
}

void HeadlessDriver::tap(Vec2 point) {
    touchDown(0, point);
    // The frame between down and up lets the scene update with the finger held; a tap takes two
    // frames.
    stepFrame();
    touchUp(0, point);
    stepFrame();
}

void HeadlessDriver::drag(Vec2 from, Vec2 to, int steps) {
    // At least one move is sent, even for zero or negative steps.
    if (steps < 1) steps = 1;
    touchDown(0, from);
    stepFrame();
    for (int i = 1; i <= steps; ++i) {
        // With 4 steps from x = 100 to x = 300 the moves land on 150, 200, 250 and 300. The last
        // fraction is exactly 1, so the finger goes up where it last moved. The whole drag takes
        // steps + 2 frames, 10 by default.
        const float f = static_cast<float>(i) / static_cast<float>(steps);
        touchMove(0, from + (to - from) * f);
        stepFrame();
    }
    touchUp(0, to);
    stepFrame();
}

// The kind travels as an int because the header only forward-declares RecordedInput and cannot
// name its nested Kind. The fingers stay empty for these inputs.
void HeadlessDriver::recordKey(int kind) {
    if (!recorder_) return;
    RecordedInput input;
    input.frame = frames_;
    input.kind = static_cast<RecordedInput::Kind>(kind);
    recorder_->record(input);
}

void HeadlessDriver::backKey() {
    recordKey(static_cast<int>(RecordedInput::Kind::Back));
    director().handleBackKey();
}
void HeadlessDriver::enterBackground() {
    recordKey(static_cast<int>(RecordedInput::Kind::Background));
    director().notifyDidEnterBackground();
}
void HeadlessDriver::enterForeground() {
    recordKey(static_cast<int>(RecordedInput::Kind::Foreground));
    director().notifyWillEnterForeground();
}

// Replays through the same paths as live input, so a set recorder stamps it with the current frame
// count. input.frame is not read here: the caller must step to that frame before sending.
void HeadlessDriver::sendInput(const RecordedInput& input) {
    using Kind = RecordedInput::Kind;
    switch (input.kind) {
        case Kind::Down:
            send(TouchPhase::Began, input.fingers);
            break;
        case Kind::Move:
            send(TouchPhase::Moved, input.fingers);
            break;
        case Kind::Up:
            send(TouchPhase::Ended, input.fingers);
            break;
        case Kind::Cancel:
            send(TouchPhase::Cancelled, input.fingers);
            break;
        case Kind::Back:
            backKey();
            break;
        case Kind::Background:
            enterBackground();
            break;
        case Kind::Foreground:
            enterForeground();
            break;
    }
}

trellis::Scene* HeadlessDriver::runningScene() const {
    // Checking for an instance keeps a mere query from creating a director after teardown.
    return Director::hasInstance() ? Director::instance().runningScene() : nullptr;
}

trellis::Node* HeadlessDriver::nodeByTagPath(std::initializer_list<int> tags) const {
    return nodeByTagPath(runningScene(), std::vector<int>(tags));
}

// Each tag is looked up among the children of the node found before it. An empty path returns from
// itself, and a null start or a missing tag gives null.
trellis::Node* HeadlessDriver::nodeByTagPath(trellis::Node* from, const std::vector<int>& tags) {
    trellis::Node* node = from;
    for (int tag : tags) {
        if (!node) return nullptr;
        node = node->findChildByTag(tag);
    }
    return node;
}

void HeadlessDriver::enableRendering() {
    // Repeated calls keep the first buffer, whose size is the frame size at that first call.
    if (renderer_) return;
    Director& d = director();
    const trellis::Size frame = d.frameSize();
    frameBuffer_ = std::make_unique<trellis::FrameBuffer>(static_cast<int>(frame.width),
                                                          static_cast<int>(frame.height));
    // The renderer refers to the buffer, so the buffer is made first; the members' declaration
    // order also destroys the renderer before it.
    renderer_ = std::make_unique<trellis::Renderer>(*frameBuffer_, d.view().visibleRect());
    d.setRenderer(renderer_.get());
}

size_t HeadlessDriver::memoryGoalBytes() const {
    // Multiplying before dividing keeps the half: a cache peak of 101 bytes counts as 151, not
    // 101.
    return trellis::TextureCache::shared().peakBytes() * 3 / 2 +
           trellis::FrameBuffer::peakLiveBytes();
}

std::string HeadlessDriver::memoryReport() const {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);  // ru_maxrss in KiB on Linux
    const trellis::TextureCache& cache = trellis::TextureCache::shared();
    // This is the highest value for the whole process and never falls, so memory used before this
    // driver existed counts too.
    const long peakKiB = static_cast<long>(usage.ru_maxrss);
    const long goalKiB = static_cast<long>(memoryGoalBytes() / 1024);
    char line[640];
    std::snprintf(
        line, sizeof line,
        "memory: peak resident %ld KiB, goal %ld KiB (1.5 x the texture cache's peak + the frame "
        "buffers' peak): %s; texture cache %zu textures, %zu bytes (peak %zu); live textures %zu "
        "bytes (peak %zu); frame buffers %zu bytes (peak %zu); resampled sprites %zu bytes "
        "(peak %zu)",
        peakKiB, goalKiB, peakKiB <= goalKiB ? "within" : "over", cache.size(), cache.bytes(),
        cache.peakBytes(), trellis::Texture::liveBytes(), trellis::Texture::peakLiveBytes(),
        trellis::FrameBuffer::liveBytes(), trellis::FrameBuffer::peakLiveBytes(), renderer_ ? renderer_->scaledPictureBytes() : size_t{0},
        renderer_ ? renderer_->scaledPicturePeakBytes() : size_t{0});
    return line;
}

bool HeadlessDriver::saveScreenshot(const std::string& path) const {
    if (!frameBuffer_) {
        trellis::logError("headless", "saveScreenshot: rendering is not enabled");
        return false;
    }
    return frameBuffer_->savePng(path);
}

bool HeadlessDriver::saveCurrentFrame(const std::string& path) {
    // A null scene also covers a missing director, so director() below cannot create a new one.
    trellis::Scene* running = runningScene();
    if (!running) {
        trellis::logError("headless", "saveCurrentFrame: nothing is shown yet");
        return false;
    }
    // The director's renderer is the one the clipping layers reach while the scene is
    // visited, so this one stands in for it during the visit.
    Director& d = director();
    const trellis::Size frame = d.frameSize();
    trellis::FrameBuffer buffer(static_cast<int>(frame.width), static_cast<int>(frame.height));
    trellis::Renderer renderer(buffer, d.view().visibleRect());
    // May be null when rendering is off. It has to be put back before this function returns, or
    // the director would keep a pointer to the local renderer.
    trellis::Renderer* previous = d.renderer();
    d.setRenderer(&renderer);
    renderer.clear({0, 0, 0, 255});
    // Only a visit, not a main loop pass: the clock and the frame count stay as they are.
    running->visit(renderer, trellis::AffineTransform::identity());
    d.setRenderer(previous);
    return buffer.savePng(path);
}

bool HeadlessDriver::hasEnded() const {
    // A director that no longer exists counts as ended, as it does for stepFrame().
    return !Director::hasInstance() || Director::instance().isEndRequested();
}

}  // namespace pomaria::host

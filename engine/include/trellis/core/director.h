// The director: the one object that runs the program. It holds the stack of scenes (the
// running one on top, covered ones below, kept alive and held), steps the scheduler and the
// actions once a frame, draws the running scene when a renderer is attached, drains the
// autorelease pool at the end of every frame, and routes touches and the back key.
// Scene changes asked for during a frame take effect at the start of the next one.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "trellis/base/geometry.h"
#include "trellis/base/ref.h"
#include "trellis/core/view.h"
#include "trellis/touch/touch.h"

namespace trellis {

class ActionManager;
class ApplicationDelegate;
class BackKeyDispatcher;
class Renderer;
class Scene;
class Scheduler;
class TouchDispatcher;

/// One finger of a host touch event: its id and where it is.
struct TouchSample {
    int id = 0;
    Vec2 location;  ///< in frame pixels (y down) or design points, as the call says
};

class Director {
public:
    /// The director, created on first use.
    static Director& instance();
    /// True when the director exists.
    static bool hasInstance();
    /// Tears the director down (see purge) and deletes it; the next instance() is a new one.
    static void destroyInstance();

    // ----- scenes -----
    /// Runs the first scene (effective at the next frame); refused when a scene already runs.
    void runWithScene(Scene* scene);
    /// Covers the running scene with scene; the covered one is kept and held.
    void pushScene(Scene* scene);
    /// Replaces the top of the stack with scene; the old one is cleaned up.
    void replaceScene(Scene* scene);
    /// Drops the top scene and shows the one below; popping the last scene ends the program.
    void popScene();
    /// Drops every scene above the root and shows the root.
    void popToRootScene();
    /// The scene on the stage (null before the first frame).
    Scene* runningScene() const { return running_; }
    /// The scene that becomes the running one at the next frame, or null.
    Scene* nextScene() const { return next_; }
    /// The stack of scenes, bottom first (the top is the running or next scene). Not owned.
    const std::vector<Scene*>& sceneStack() const { return stack_; }
    /// True when some level of the stack holds scene.
    bool isSceneOnStack(const Scene* scene) const;

    // ----- frame loop -----
    /// Runs one frame if the loop is animating (time step from the clock); services always.
    /// Returns false once the program has ended.
    bool mainLoop();
    /// Runs one frame at once: steps time unless paused, applies scene changes, draws. The
    /// autorelease pool is left to the end of the calling frame.
    void drawScene();
    /// Holds the scheduler and the actions; frames are still drawn.
    void pause();
    /// Resumes after pause; the first frame after it steps 0 s.
    void resume();
    bool isPaused() const { return paused_; }
    /// Stops the frame loop (mainLoop runs only the services).
    void stopAnimation();
    /// Restarts the frame loop; the first frame after it steps 0 s.
    void startAnimation();
    bool isAnimating() const { return animating_; }
    /// Ends the program: the next mainLoop tears everything down and the host loop stops.
    void end();
    /// True once end() was called.
    bool isEndRequested() const { return endRequested_; }
    /// True once the director has been torn down by end() or destroyInstance().
    bool isPurged() const { return purged_; }
    /// The time step of the last frame, in seconds.
    float frameDelta() const { return frameDelta_; }
    /// Frames drawn since the director was made.
    uint64_t frameCount() const { return frames_; }
    /// Restarts frame timing from the clock's current time (after installing a clock).
    void resetFrameClock();

    // ----- services -----
    /// The scheduler (the director holds a reference).
    Scheduler& scheduler() { return *scheduler_; }
    /// Replaces the scheduler (retained; what the old one held moves over); null is refused.
    void setScheduler(Scheduler* scheduler);
    /// The action manager, updated by the scheduler at the system priority.
    ActionManager& actionManager() { return *actionManager_; }
    TouchDispatcher& touchDispatcher() { return *touchDispatcher_; }
    BackKeyDispatcher& backKeyDispatcher() { return *backKeyDispatcher_; }
    /// Adds a service run once per frame on the engine thread; returns an id for removal.
    int addFrameCallback(std::function<void()> callback);
    /// Removes a frame service.
    void removeFrameCallback(int id);
    /// Adds a hook run at teardown (end or destroy), in the order added.
    void addTeardownHook(std::function<void()> hook);
    /// Attaches the renderer frames are drawn with (not owned; null detaches).
    void setRenderer(Renderer* renderer);
    Renderer* renderer() const { return renderer_; }
    /// The program's life-event handler (owned).
    void setApplicationDelegate(std::unique_ptr<ApplicationDelegate> delegate);
    ApplicationDelegate* applicationDelegate() const { return appDelegate_.get(); }
    /// Tells the application delegate the launch has finished; false if it refuses or is absent.
    bool notifyLaunchFinished();
    /// Tells the application delegate the program went to the background.
    void notifyDidEnterBackground();
    /// Tells the application delegate the program comes back to the foreground.
    void notifyWillEnterForeground();

    // ----- view -----
    /// Sets the frame size in pixels.
    void setFrameSize(Size pixels);
    Size frameSize() const { return view_.frame; }
    /// Sets the design resolution and how it fits the frame.
    void setDesignResolution(Size design, ResolutionPolicy policy);
    /// The design size (the "window" size scenes are laid out in), in points.
    Size designSize() const { return view_.design; }
    ResolutionPolicy resolutionPolicy() const { return view_.policy; }
    /// Lower-left corner of the visible part of the design, in design points.
    Vec2 visibleOrigin() const { return view_.visibleRect().origin; }
    /// Size of the visible part of the design, in design points.
    Size visibleSize() const { return view_.visibleRect().size; }
    const ViewGeometry& view() const { return view_; }
    /// Limits drawing to a design-space rectangle (kept without a renderer, applied to it).
    void setScissorRect(const Rect& design);
    /// Turns the scissor rectangle off.
    void disableScissor();
    /// True while a scissor rectangle is set.
    bool isScissorEnabled() const { return scissorOn_; }
    /// The scissor rectangle in design points (meaningful while enabled).
    Rect scissorRect() const { return scissor_; }

    // ----- input -----
    /// Delivers a host touch event; points are frame pixels (y down) unless inDesign is set.
    void handleTouches(TouchPhase phase, const std::vector<TouchSample>& samples,
                       bool inDesign = false);
    /// Delivers a back-key press.
    void handleBackKey();
    /// Touches currently down (not owned).
    std::vector<Touch*> activeTouches() const;

    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

private:
    Director();
    ~Director();
    void setNextScene();
    /// Releases the stack's reference to a scene just taken off it, cleaning it up first when
    /// it is neither running nor held by another level.
    void dropFromStack(Scene* scene);
    void purge();
    void runFrameCallbacks();
    double takeFrameDelta();
    Touch* touchFor(int id) const;

    std::vector<Scene*> stack_;  // retained
    Scene* running_ = nullptr;   // retained
    Scene* next_ = nullptr;      // not retained separately: it is on the stack
    bool paused_ = false;
    bool animating_ = true;
    bool endRequested_ = false;
    bool purged_ = false;
    bool zeroNextDelta_ = true;
    double lastTime_ = 0.0;
    float frameDelta_ = 0.f;
    uint64_t frames_ = 0;

    RefPtr<Scheduler> scheduler_;
    RefPtr<ActionManager> actionManager_;
    std::unique_ptr<TouchDispatcher> touchDispatcher_;
    std::unique_ptr<BackKeyDispatcher> backKeyDispatcher_;
    std::unique_ptr<ApplicationDelegate> appDelegate_;
    Renderer* renderer_ = nullptr;
    ViewGeometry view_;
    Rect scissor_;
    bool scissorOn_ = false;
    struct FrameCallback {
        int id;
        std::function<void()> fn;
    };
    std::vector<FrameCallback> frameCallbacks_;
    int nextCallbackId_ = 1;
    std::vector<std::function<void()>> teardownHooks_;
    std::vector<Touch*> touches_;  // retained, touches currently down
};

}  // namespace trellis

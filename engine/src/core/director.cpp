/*
 * Runs the frame loop and owns the scene stack, the touches that are down and the services each
 * frame needs. Stack calls only record the wanted scene in next_; drawScene() makes the switch
 * between updating and drawing, so game code never loses its scene in the middle of a call. The
 * stack holds one reference per level and running_ holds another of its own. end() likewise only
 * sets a flag, and the next mainLoop() does the teardown in purge(), after which the director
 * draws nothing more.
 */
#include "trellis/core/director.h"

#include <algorithm>

#include "trellis/actions/action_manager.h"
#include "trellis/base/clock.h"
#include "trellis/base/log.h"
#include "trellis/core/application.h"
#include "trellis/core/scene.h"
#include "trellis/core/scheduler.h"
#include "trellis/core/transition.h"
#include "trellis/render/renderer.h"
#include "trellis/services/http_client.h"
#include "trellis/touch/back_key_dispatcher.h"
#include "trellis/touch/touch_dispatcher.h"

namespace trellis {

namespace {
Director* g_director = nullptr;
}  // namespace

Director& Director::instance() {
    if (!g_director) g_director = new Director();
    return *g_director;
}

bool Director::hasInstance() {
    return g_director != nullptr;
}

void Director::destroyInstance() {
    if (!g_director) return;
    // Runs while instance() still returns this object, because exit handlers and teardown hooks
    // may ask for it.
    g_director->purge();
    Director* d = g_director;
    // Objects released while the director's members go away must not reach back into it.
    g_director = nullptr;
    delete d;
}

Director::Director()
    : scheduler_(RefPtr<Scheduler>::adopt(new Scheduler())),
      actionManager_(RefPtr<ActionManager>::adopt(new ActionManager())),
      touchDispatcher_(std::make_unique<TouchDispatcher>()),
      backKeyDispatcher_(std::make_unique<BackKeyDispatcher>()) {
    // Actions advance as an ordinary scheduler entry, so pausing the director, which skips the
    // scheduler, halts them too.
    scheduler_->scheduleUpdate(actionManager_.get(), Scheduler::kSystemPriority, false);
    // HTTP transfers advance once a frame on the engine thread, so completions arrive here too.
    addFrameCallback([] { HttpClient::shared().poll(); });
    lastTime_ = engineClock().now();
}

Director::~Director() {
    for (Touch* t : touches_) t->release();
    touches_.clear();
    touchDispatcher_.reset();
    backKeyDispatcher_.reset();
    appDelegate_.reset();
}

// ----- scenes -----

void Director::runWithScene(Scene* scene) {
    if (!scene) {
        logError("trellis", "Director::runWithScene: the scene is null");
        return;
    }
    // Pushed scenes count as well, even if no frame has switched to them yet.
    if (running_ || !stack_.empty()) {
        logError("trellis", "Director::runWithScene: a scene already runs; use replaceScene");
        return;
    }
    pushScene(scene);
    startAnimation();
}

void Director::pushScene(Scene* scene) {
    if (!scene) {
        logError("trellis", "Director::pushScene: the scene is null");
        return;
    }
    // Each level owns a reference, so one scene may stand on several levels.
    scene->retain();
    stack_.push_back(scene);
    next_ = scene;
}

void Director::replaceScene(Scene* scene) {
    if (!scene) {
        logError("trellis", "Director::replaceScene: the scene is null");
        return;
    }
    if (stack_.empty()) {
        runWithScene(scene);
        return;
    }
    // Retained before the old scene is dropped, so replacing a scene with itself does not destroy
    // it.
    scene->retain();
    Scene* old = stack_.back();
    stack_.back() = scene;
    next_ = scene;
    // Only after the slot is overwritten, so that the search of the stack no longer finds the old
    // level.
    dropFromStack(old);
}

void Director::popScene() {
    if (stack_.empty()) {
        logError("trellis", "Director::popScene: the scene stack is empty; nothing popped");
        return;
    }
    Scene* top = stack_.back();
    stack_.pop_back();
    dropFromStack(top);
    if (stack_.empty()) {
        // A scene pushed and popped within one frame may be gone by now, so next_ must not keep
        // pointing to it. The running scene stays on the stage until the next mainLoop() tears
        // everything down.
        next_ = nullptr;
        end();
        return;
    }
    next_ = stack_.back();
}

void Director::popToRootScene() {
    if (stack_.empty()) {
        logError("trellis", "Director::popToRootScene: the scene stack is empty");
        return;
    }
    // Returns without touching next_, so a switch to the root that is still waiting goes ahead.
    if (stack_.size() == 1) return;
    while (stack_.size() > 1) {
        Scene* top = stack_.back();
        stack_.pop_back();
        dropFromStack(top);
    }
    next_ = stack_.back();
}

bool Director::isSceneOnStack(const Scene* scene) const {
    return std::find(stack_.begin(), stack_.end(), scene) != stack_.end();
}

void Director::dropFromStack(Scene* scene) {
    // A scene no level holds any more never comes back: stop what it holds. The running scene
    // is cleaned at the switch, after it has left the stage.
    if (scene != running_ && !isSceneOnStack(scene)) scene->cleanup();
    // Comes last because it may destroy the scene. The running scene survives it through the
    // reference in running_.
    scene->release();
}

void Director::setNextScene() {
    Scene* incoming = next_;
    // Cleared before any scene handler runs, so a handler that asks for another scene sets next_
    // for the following frame and the request is not lost.
    next_ = nullptr;
    // Happens when a scene is pushed and popped again before the next frame: the running one
    // simply stays, without exit and enter calls.
    if (incoming == running_) return;
    const bool runningIsTransition = dynamic_cast<TransitionScene*>(running_) != nullptr;
    const bool incomingIsTransition = dynamic_cast<TransitionScene*>(incoming) != nullptr;
    Scene* outgoing = running_;
    // A transition takes the outgoing scene off the stage itself.
    if (outgoing && !incomingIsTransition) {
        outgoing->onExitTransitionDidStart();
        outgoing->onExit();
    }
    // Cleaned exactly when no level of the stack holds it any more (replaced or popped).
    if (outgoing && !incomingIsTransition && !isSceneOnStack(outgoing)) outgoing->cleanup();
    running_ = incoming;
    if (running_) running_->retain();
    // A scene brought in by a transition is on the stage already.
    if (running_ && !(runningIsTransition && running_->isRunning())) {
        running_->onEnter();
        running_->onEnterTransitionDidFinish();
    }
    // Held until the incoming scene has entered, so the outgoing one is still alive during all the
    // handlers above.
    if (outgoing) outgoing->release();
}

// ----- frame loop -----

double Director::takeFrameDelta() {
    const double now = engineClock().now();
    double dt = now - lastTime_;
    lastTime_ = now;
    // The time has already been stored, so a zeroed frame drops its interval instead of passing it
    // on to the next. A negative difference can arise when the engine clock is replaced by one
    // that counts from a later start.
    if (zeroNextDelta_ || dt < 0.0) {
        zeroNextDelta_ = false;
        dt = 0.0;
    }
    return dt;
}

void Director::resetFrameClock() {
    lastTime_ = engineClock().now();
    // The next delta is measured from this moment rather than forced to zero.
    zeroNextDelta_ = false;
}

bool Director::mainLoop() {
    if (purged_) return false;
    // Tested at the start of a frame, so the code that called end() has returned before its scene
    // is torn down.
    if (endRequested_) {
        purge();
        return false;
    }
    // With animation stopped the callbacks still run, so HTTP transfers go on.
    if (animating_)
        drawScene();
    else
        runFrameCallbacks();
    // The frame's end: what it autoreleased and nobody retained goes now. A frame drawn at
    // once from game code leaves this to the frame that called it.
    AutoreleasePool::current().drain();
    return !purged_;
}

// The order matters: callbacks and updates may ask for a new scene, the switch follows once the
// scheduler has finished, and the new scene is drawn in the same frame. The delta is taken even
// while paused, so that the stored time keeps up.
void Director::drawScene() {
    if (purged_) return;
    frameDelta_ = static_cast<float>(takeFrameDelta());
    runFrameCallbacks();
    if (!paused_) scheduler_->update(frameDelta_);
    if (next_) setNextScene();
    if (renderer_ && running_) {
        // The clear ignores the scissor rectangle; drawing then honours it.
        renderer_->clear({0, 0, 0, 255});
        running_->visit(*renderer_, AffineTransform::identity());
    }
    ++frames_;
}

void Director::pause() {
    paused_ = true;
}

void Director::resume() {
    // Resuming a director that is not paused must not cost it a frame's time.
    if (!paused_) return;
    paused_ = false;
    zeroNextDelta_ = true;
}

void Director::stopAnimation() {
    animating_ = false;
}

void Director::startAnimation() {
    if (animating_) return;
    animating_ = true;
    // No frame delta is taken by the main loop while animation is stopped. Stopped at 5 seconds
    // and started at 20, the next frame would otherwise advance everything by 15.
    zeroNextDelta_ = true;
}

void Director::end() {
    endRequested_ = true;
}

void Director::purge() {
    if (purged_) return;
    // Set before any handler runs, so a call back into purge() or drawScene() returns at once.
    purged_ = true;
    endRequested_ = true;
    if (running_) {
        running_->onExitTransitionDidStart();
        running_->onExit();
        running_->cleanup();
    }
    for (Scene* s : stack_) {
        if (s != running_) s->cleanup();
    }
    // The members are emptied before the references go, so code run by a scene's destructor finds
    // no running scene and no stack.
    Scene* running = std::exchange(running_, nullptr);
    next_ = nullptr;
    std::vector<Scene*> stack = std::move(stack_);
    stack_.clear();
    for (Scene* s : stack) s->release();
    if (running) running->release();
    for (Touch* t : touches_) t->release();
    touches_.clear();
    // Releasing the touch handlers may destroy objects that run hooks of their own.
    touchDispatcher_->removeAllDelegates();
    auto hooks = std::move(teardownHooks_);
    teardownHooks_.clear();
    // The hooks run from a local list, and addTeardownHook() refuses new ones by now, so the
    // loop's list cannot change.
    for (auto& hook : hooks) hook();
    AutoreleasePool::current().drain();
    scheduler_->unscheduleAll();
    actionManager_->removeAllActions();
    // Clearing the scheduler has also removed the action manager's entry, so it is put back.
    scheduler_->scheduleUpdate(actionManager_.get(), Scheduler::kSystemPriority, false);
    frameCallbacks_.clear();
    renderer_ = nullptr;
}

// ----- services -----

void Director::setScheduler(Scheduler* scheduler) {
    if (!scheduler) {
        logError("trellis", "Director::setScheduler: the scheduler is null; kept the old one");
        return;
    }
    if (scheduler == scheduler_.get()) return;
    // Replacing it now could destroy the scheduler whose update is still on the call stack.
    if (scheduler_->isUpdating()) {
        logError("trellis",
                 "Director::setScheduler: cannot replace the scheduler during its update");
        return;
    }
    // The entries move before the old scheduler is let go; the action manager's is among them, and
    // without it actions would stand still.
    scheduler->adoptEntriesFrom(*scheduler_);
    scheduler_ = RefPtr<Scheduler>(scheduler);
}

int Director::addFrameCallback(std::function<void()> callback) {
    if (!callback) {
        logError("trellis", "Director::addFrameCallback: empty callback");
        return 0;
    }
    int id = nextCallbackId_++;
    frameCallbacks_.push_back({id, std::move(callback)});
    return id;
}

void Director::removeFrameCallback(int id) {
    // Only empties the function. Erasing here would shift the entries under a running
    // runFrameCallbacks(), which clears out the empty ones at its end.
    for (auto& cb : frameCallbacks_)
        if (cb.id == id) cb.fn = nullptr;
}

void Director::runFrameCallbacks() {
    // Callbacks may add or remove callbacks; new ones run from the next frame.
    const size_t count = frameCallbacks_.size();
    // The second bound is needed because a callback may lead to purge(), which clears the list.
    for (size_t i = 0; i < count && i < frameCallbacks_.size(); ++i) {
        // A copy, because the callback may add another and move the vector's storage, or remove
        // itself while it runs.
        auto fn = frameCallbacks_[i].fn;
        if (fn) fn();
    }
    std::erase_if(frameCallbacks_, [](const FrameCallback& cb) { return !cb.fn; });
}

void Director::addTeardownHook(std::function<void()> hook) {
    if (!hook) return;
    if (purged_) {
        logError("trellis", "Director::addTeardownHook: teardown has already run; hook ignored");
        return;
    }
    teardownHooks_.push_back(std::move(hook));
}

void Director::setRenderer(Renderer* renderer) {
    renderer_ = renderer;
    if (!renderer_) return;
    // View and scissor settings made before there was a renderer are stored in the director and
    // applied here.
    renderer_->setDesignViewport(view_.visibleRect());
    if (scissorOn_)
        renderer_->enableScissor(scissor_);
    else
        renderer_->disableScissor();
}

void Director::setScissorRect(const Rect& design) {
    scissor_ = design;
    scissorOn_ = true;
    if (renderer_) renderer_->enableScissor(design);
}

void Director::disableScissor() {
    scissorOn_ = false;
    if (renderer_) renderer_->disableScissor();
}

void Director::setApplicationDelegate(std::unique_ptr<ApplicationDelegate> delegate) {
    appDelegate_ = std::move(delegate);
}

bool Director::notifyLaunchFinished() {
    if (!appDelegate_) {
        logError("trellis", "Director: no application delegate to launch");
        return false;
    }
    return appDelegate_->applicationDidFinishLaunching();
}

void Director::notifyDidEnterBackground() {
    if (appDelegate_) appDelegate_->applicationDidEnterBackground();
}

void Director::notifyWillEnterForeground() {
    if (appDelegate_) appDelegate_->applicationWillEnterForeground();
}

// ----- view -----

void Director::setFrameSize(Size pixels) {
    if (pixels.width <= 0.f || pixels.height <= 0.f) {
        // The old size is kept; a zero size would leave nothing to map touches with.
        logError("trellis", "Director::setFrameSize: the size must be positive");
        return;
    }
    view_.frame = pixels;
    if (renderer_) renderer_->setDesignViewport(view_.visibleRect());
}

void Director::setDesignResolution(Size design, ResolutionPolicy policy) {
    if (design.width <= 0.f || design.height <= 0.f) {
        logError("trellis", "Director::setDesignResolution: the size must be positive");
        return;
    }
    view_.design = design;
    view_.policy = policy;
    if (renderer_) renderer_->setDesignViewport(view_.visibleRect());
}

// ----- input -----

Touch* Director::touchFor(int id) const {
    for (Touch* t : touches_)
        if (t->id() == id) return t;
    return nullptr;
}

std::vector<Touch*> Director::activeTouches() const {
    return touches_;
}

// Turns samples into Touch objects that live from Began to Ended or Cancelled, then dispatches
// them as one list. An unknown id is skipped while the rest of the event goes on.
void Director::handleTouches(TouchPhase phase, const std::vector<TouchSample>& samples,
                             bool inDesign) {
    if (purged_ || samples.empty()) return;
    TouchList list;
    bool repeatReported = false;
    for (const TouchSample& s : samples) {
        // One finger appears once per event; a repeated id would end or move the touch this
        // event already carries. Its first sample counts.
        const bool repeated = std::any_of(
            list.begin(), list.end(), [&s](const Touch* listed) { return listed->id() == s.id; });
        if (repeated) {
            if (!repeatReported)
                logErrorf("trellis",
                          "Director: touch %d appears twice in one event; the repeat "
                          "is ignored",
                          s.id);
            repeatReported = true;
            continue;
        }
        const Vec2 p = inDesign ? s.location : view_.frameToDesign(s.location);
        Touch* t = touchFor(s.id);
        if (phase == TouchPhase::Began) {
            if (t) {
                logErrorf("trellis", "Director: touch %d went down twice; the old one is ended",
                          s.id);
                // Takes the old touch off touches_ before a new one with the same id joins it, so
                // touchFor() finds the new one. The location is already in design coordinates,
                // hence the true.
                handleTouches(TouchPhase::Cancelled, {{s.id, t->location()}}, true);
            }
            t = new Touch(s.id, p);  // the director's list owns this reference
            touches_.push_back(t);
        } else if (!t) {
            logErrorf("trellis", "Director: touch %d is not down; event ignored", s.id);
            continue;
        } else {
            t->moveTo(p);
        }
        list.push_back(t);
    }
    if (list.empty()) return;
    // A handler may purge the director, which releases its touches; these references keep the list
    // valid until the end.
    for (Touch* t : list) t->retain();
    touchDispatcher_->dispatch(phase, list);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (Touch* t : list) {
            auto it = std::find(touches_.begin(), touches_.end(), t);
            // Looked up again after the dispatch: if a handler has emptied the list, the
            // director's reference is already gone and must not be released twice.
            if (it != touches_.end()) {
                touches_.erase(it);
                t->release();
            }
        }
    }
    for (Touch* t : list) t->release();
}

void Director::handleBackKey() {
    if (purged_) return;
    backKeyDispatcher_->dispatch();
}

}  // namespace trellis

#include "trellis/core/transition.h"

#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/touch/touch_dispatcher.h"

namespace trellis {

TransitionScene::~TransitionScene() = default;

bool TransitionScene::initWithDuration(float duration, Scene* in) {
    if (!in) {
        logError("trellis", "TransitionScene: the incoming scene is null");
        return false;
    }
    Director& d = Director::instance();
    Scene* out = d.runningScene();
    if (in == out) {
        logError("trellis", "TransitionScene: the incoming scene is the running scene");
        return false;
    }
    duration_ = duration > 0.f ? duration : 0.f;
    in_ = RefPtr<Scene>(in);
    out_ = RefPtr<Scene>(out);
    return true;
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    // No touches while two scenes share the screen.
    TouchDispatcher& touches = Director::instance().touchDispatcher();
    touchesWereEnabled_ = touches.isEnabled();
    touches.setEnabled(false);
    if (out_) out_->onExitTransitionDidStart();
    if (!in_->isRunning()) in_->onEnter();
}

void TransitionScene::onExit() {
    Scene::onExit();
    Director& d = Director::instance();
    d.touchDispatcher().setEnabled(touchesWereEnabled_);
    // Left before its end (another change came) or at it: either way nothing moves any more.
    settle();
    if (out_ && out_->isRunning()) out_->onExit();
    // The incoming scene stays on the stage only when it takes this transition's place; then
    // only the end of its entrance is announced. Otherwise it was abandoned and leaves too.
    const auto& stack = d.sceneStack();
    if (!stack.empty() && stack.back() == in_.get())
        in_->onEnterTransitionDidFinish();
    else if (in_->isRunning())
        in_->onExit();
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    Director& d = Director::instance();
    // A scene no level of the stack holds goes with the transition: the outgoing one after a
    // replace or a pop (pushed over, it waits below), the incoming one when it was abandoned.
    if (out_ && !d.isSceneOnStack(out_.get())) out_->cleanup();
    if (!d.isSceneOnStack(in_.get())) in_->cleanup();
}

void TransitionScene::settle() {
    // Both motions end now, whichever of them the action manager would have stepped last.
    in_->stopActionByTag(kMotionTag);
    if (out_) out_->stopActionByTag(kMotionTag);
    in_->setVisible(true);
    in_->setPosition({0.f, 0.f});
    if (out_) out_->setPosition({0.f, 0.f});
}

void TransitionScene::finish() {
    settle();
    // The director swaps scenes between frames' work, so asking from inside an action is safe.
    // A change asked for since the transition came on (it no longer runs, or something else
    // is on top) stands: the incoming scene does not override it.
    Director& d = Director::instance();
    const auto& stack = d.sceneStack();
    if (d.runningScene() == this && !stack.empty() && stack.back() == this)
        d.replaceScene(in_.get());
}

void TransitionScene::drawScene(Scene* scene, Renderer& renderer, const AffineTransform& toDesign) {
    if (scene) scene->visit(renderer, toDesign);
}

void TransitionScene::visit(Renderer& renderer, const AffineTransform& parentToDesign) {
    if (!isVisible()) return;
    draw(renderer, nodeToParentTransform().concat(parentToDesign));
}

void TransitionScene::draw(Renderer& renderer, const AffineTransform& nodeToDesign) {
    Scene* first = inOnTop_ ? out_.get() : in_.get();
    Scene* second = inOnTop_ ? in_.get() : out_.get();
    drawScene(first, renderer, nodeToDesign);
    drawScene(second, renderer, nodeToDesign);
}

SlideInTransition::SlideInTransition(SlideSide side) : side_(side) {
    inOnTop_ = side == SlideSide::Right || side == SlideSide::Bottom;
}

SlideInTransition* SlideInTransition::create(SlideSide side, float duration, Scene* scene) {
    return autoreleasedBound(new SlideInTransition(side), duration, scene);
}

Vec2 SlideInTransition::startOffset() const {
    const Size s = Director::instance().designSize();
    const float w = s.width - 0.5f, h = s.height - 0.5f;
    switch (side_) {
        case SlideSide::Left:
            return {-w, 0.f};
        case SlideSide::Right:
            return {w, 0.f};
        case SlideSide::Top:
            return {0.f, h};
        case SlideSide::Bottom:
            return {0.f, -h};
    }
    return {};
}

void SlideInTransition::startSlide() {
    const Vec2 start = startOffset();
    inScene()->setPosition(start);
    const Vec2 travel = -start;
    Action* inMotion = Sequence::create(
        {MoveBy::create(duration(), travel),
         CallFunc::create(static_cast<TransitionScene*>(this), &TransitionScene::finish)});
    inMotion->setTag(kMotionTag);
    inScene()->runAction(inMotion);
    if (!outScene()) return;
    Action* outMotion = MoveBy::create(duration(), travel);
    outMotion->setTag(kMotionTag);
    outScene()->runAction(outMotion);
}

void SlideInTransition::onEnter() {
    TransitionScene::onEnter();
    startSlide();
}

}  // namespace trellis

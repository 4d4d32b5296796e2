// Transition scenes: shown by the director while one scene gives way to another. The slide-in
// transitions move the incoming scene in from one side while the outgoing scene leaves by the
// opposite side; when the motion ends the incoming scene takes the transition's place.
#pragma once

#include "trellis/base/ref.h"
#include "trellis/core/scene.h"

namespace trellis {

class TransitionScene : public Scene {
public:
    /// The tag of the actions that move the two scenes; finish() stops them.
    static constexpr int kMotionTag = 0x534C4944;

    ~TransitionScene() override;

    /// The scene coming in (retained).
    Scene* inScene() const { return in_.get(); }
    /// The scene going out: the director's running scene when the transition was made
    /// (retained; may be null when there was none).
    Scene* outScene() const { return out_.get(); }
    /// Duration in seconds.
    float duration() const { return duration_; }
    /// True when the incoming scene is drawn over the outgoing one.
    bool isInSceneOnTop() const { return inOnTop_; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    /// Draws both scenes, the one on top last.
    void draw(Renderer& renderer, const AffineTransform& nodeToDesign) override;
    void visit(Renderer& renderer, const AffineTransform& parentToDesign) override;
    /// Ends the transition: the incoming scene replaces it at the next frame, unless another
    /// scene change was asked for since the transition came on.
    void finish();

protected:
    TransitionScene() = default;
    /// Binds the scenes; false (with a log line) when in is null or is the outgoing scene.
    bool initWithDuration(float duration, Scene* in);
    /// Hands a new transition t to the autorelease pool and binds it; null when binding fails.
    template <class T>
    static T* autoreleasedBound(T* t, float duration, Scene* in) {
        t->autorelease();
        return static_cast<TransitionScene*>(t)->initWithDuration(duration, in) ? t : nullptr;
    }
    /// Draws the scene as the director would, at its own position.
    static void drawScene(Scene* scene, Renderer& renderer, const AffineTransform& toDesign);

    bool inOnTop_ = true;

private:
    /// Stops both motions and puts both scenes at rest at the origin.
    void settle();

    RefPtr<Scene> in_;
    RefPtr<Scene> out_;
    float duration_ = 0.f;
    bool touchesWereEnabled_ = true;  // touch delivery before the transition turned it off
};

/// The side a slide-in comes from.
enum class SlideSide { Left, Right, Top, Bottom };

/// The incoming scene starts one design width (less half a point) beyond its side (a height
/// for top and bottom); both scenes move that distance over the duration. The incoming scene
/// is drawn on top for the right and bottom sides, below for the left and top ones.
class SlideInTransition : public TransitionScene {
public:
    /// A new, autoreleased slide to scene from side; null when scene is null.
    static SlideInTransition* create(SlideSide side, float duration, Scene* scene);
    SlideSide side() const { return side_; }
    void onEnter() override;

protected:
    explicit SlideInTransition(SlideSide side);
    /// Sets positions and starts the motion of both scenes (the slide-in start).
    void startSlide();
    /// The offset of the incoming scene at the start, in design points.
    Vec2 startOffset() const;

private:
    SlideSide side_;
};

/// A slide-in from one fixed side, made by create(duration, scene).
template <SlideSide kSide>
class SlideInFromTransition : public SlideInTransition {
public:
    /// A new, autoreleased slide to scene; null when scene is null or is the running scene.
    static SlideInFromTransition* create(float duration, Scene* scene) {
        return autoreleasedBound(new SlideInFromTransition(), duration, scene);
    }

protected:
    SlideInFromTransition() : SlideInTransition(kSide) {}
};

using SlideInLeftTransition = SlideInFromTransition<SlideSide::Left>;
using SlideInRightTransition = SlideInFromTransition<SlideSide::Right>;
using SlideInTopTransition = SlideInFromTransition<SlideSide::Top>;
using SlideInBottomTransition = SlideInFromTransition<SlideSide::Bottom>;

}  // namespace trellis

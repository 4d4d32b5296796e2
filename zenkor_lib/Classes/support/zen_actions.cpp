#include "support/zen_actions.h"

#include "trellis/actions/interval_actions.h"
#include "trellis/core/director.h"

namespace {

constexpr unsigned kBreathRounds = 100000;

}  // namespace

trellis::Action* __zenRunAction(trellis::Node* node, trellis::Action* action, const char* file,
                                int line) {
    (void)file;  // only the reuse checker reads the location, and this game does not call it
    (void)line;
    if (!node || !action) return nullptr;
    return node->runAction(action);
}

trellis::Action* __zen_schedule_once_call(trellis::Node* node, float delay,
                                          trellis::FiniteTimeAction* call) {
    if (!node || !call) return nullptr;
    trellis::Action* sequence =
        trellis::Sequence::create({trellis::DelayTime::create(delay), call});
    return __zenRunAction(node, sequence, __FILE__, __LINE__);
}

void zen_repeat_scale_button(trellis::Node* node, float delay, float t1, float t2, bool flag) {
    (void)flag;
    if (!node) return;
    const float sx = node->scaleX();
    const float sy = node->scaleY();
    auto* breath =
        trellis::Sequence::create({trellis::ScaleTo::create(t2, 0.95f * sx, 1.02f * sy),
                                   trellis::ScaleTo::create(t1, 1.05f * sx, 0.98f * sy)});
    auto* sequence = trellis::Sequence::create({
        trellis::DelayTime::create(delay),
        trellis::ScaleTo::create(t1 * 0.5f, 1.05f * sx, 0.98f * sy),
        trellis::Repeat::create(breath, kBreathRounds),
    });
    __zenRunAction(node, sequence, __FILE__, __LINE__);
}

void zen_draw_screen_no_update() {
    trellis::Director& director = trellis::Director::instance();
    // A frame drawn at once leaves the autorelease pool to the end of the calling frame, so
    // what this frame has autoreleased (and not yet retained) stays alive.
    if (director.isPaused()) {
        director.drawScene();
        director.drawScene();
        return;
    }
    director.pause();
    director.drawScene();
    director.drawScene();
    director.resume();
}

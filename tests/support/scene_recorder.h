// A scene that writes what happens to it into a journal ("a.enter", "a.exit", ...), so
// tests of the director and of transitions can check the order of scene changes, and that
// counts its ticks when a test schedules tick on it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "trellis/core/scene.h"
#include "trellis/render/renderer.h"

namespace pomaria::testing {

/// What a recording scene's journal holds besides entering, exiting and clean-up.
struct RecordedExtras {
    bool transitionFinished = false;  ///< "name.entered" when the entering slide ends
    bool draws = false;               ///< "name.draw" for every draw
};

class RecordingScene : public trellis::Scene {
public:
    using Extras = RecordedExtras;

    /// An autoreleased scene that writes into journal as name; journal must outlive it.
    static RecordingScene* make(std::vector<std::string>* journal, std::string name,
                                Extras extras = {}) {
        auto* s = new RecordingScene();
        s->journal_ = journal;
        s->name_ = std::move(name);
        s->extras_ = extras;
        s->autorelease();
        return s;
    }

    void onEnter() override {
        trellis::Scene::onEnter();
        record("enter");
    }
    void onEnterTransitionDidFinish() override {
        trellis::Scene::onEnterTransitionDidFinish();
        if (extras_.transitionFinished) record("entered");
    }
    void onExit() override {
        record("exit");
        trellis::Scene::onExit();
    }
    void cleanup() override {
        record("cleanup");
        trellis::Scene::cleanup();
    }
    void draw(trellis::Renderer& renderer, const trellis::AffineTransform& toDesign) override {
        if (extras_.draws) {
            record("draw");
            drawnAt = toDesign.apply({0, 0});
        }
        trellis::Scene::draw(renderer, toDesign);
    }
    /// A timer callback that counts its calls in ticks.
    void tick(float) { ++ticks; }

    /// Where the scene's origin was drawn, in design points (with draws recorded).
    trellis::Vec2 drawnAt;
    /// Calls of tick so far.
    int ticks = 0;

private:
    void record(const char* what) { journal_->push_back(name_ + "." + what); }

    std::vector<std::string>* journal_ = nullptr;
    std::string name_;
    Extras extras_;
};

}  // namespace pomaria::testing

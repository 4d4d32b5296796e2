// The slide transitions measured on rendered frames: each scene is drawn through the widened
// visible area less half the clip margin on its side, the clip moves with its scene, and the
// shared scissor stack is balanced after every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/ZenScissorStack.h"
#include "scene/ZenScene.h"
#include "scene/ZenTransitionSlideIn.h"
#include "stage_fixture.h"
#include "test_pages.h"
#include "trellis/core/director.h"
#include "trellis/render/frame_buffer.h"

namespace {

using namespace pages;

struct SideCase {
    SLIDE_ARRAY slide;
    trellis::Size frame;  // cropped along the motion, so the widening shows
};

const SideCase kSides[] = {
    {SLIDE_RIGHT, {720, 1280}},
    {SLIDE_LEFT, {720, 1280}},
    {SLIDE_TOP, {1280, 720}},
    {SLIDE_BOTTOM, {1280, 720}},
};

bool horizontal(SLIDE_ARRAY s) {
    return s == SLIDE_LEFT || s == SLIDE_RIGHT;
}

// One pixel of a rendered line: its centre on the motion axis (design points), its colour.
struct Sample {
    float at;
    trellis::Color4B colour;
};

// A strip of a scene along the motion axis, in the scene's own points: [lo, hi).
struct Strip {
    float lo, hi;
};

class SlideClipping : public StageTest {
protected:
    void start(const SideCase& c, float margin) {
        director().setFrameSize(c.frame);
        driver().enableRendering();
        pages::reset();
        ZenScene* out = zen_get_launch_scene(&make<kMain>);
        director().runWithScene(out);
        driver().stepFrame();
        __zen_push_scene(make<kLevel>(), c.slide, 0.5f, margin);
        slide_ = c.slide;
    }

    // Runs the next frame; the transition on the stage, or null once it has handed over.
    trellis::TransitionScene* frame() {
        driver().stepFrame();
        EXPECT_TRUE(ZenScissorStack::shareZenScissorStack()->empty());
        EXPECT_FALSE(director().isScissorEnabled());
        return dynamic_cast<trellis::TransitionScene*>(director().runningScene());
    }

    // The pixels on the middle line across the motion, each with its centre on the motion
    // axis in design points.
    std::vector<Sample> line() const {
        const trellis::FrameBuffer& fb = *driver_->frameBuffer();
        const trellis::Rect visible{director().visibleOrigin(), director().visibleSize()};
        std::vector<Sample> out;
        if (horizontal(slide_)) {
            const float step = visible.size.width / static_cast<float>(fb.width());
            for (int x = 0; x < fb.width(); ++x)
                out.push_back({visible.minX() + (x + 0.5f) * step, fb.pixel(x, fb.height() / 2)});
        } else {
            const float step = visible.size.height / static_cast<float>(fb.height());
            for (int y = 0; y < fb.height(); ++y)
                out.push_back({visible.maxY() - (y + 0.5f) * step, fb.pixel(fb.width() / 2, y)});
        }
        return out;
    }

    float along(const trellis::Scene* s) const {
        return horizontal(slide_) ? s->position().x : s->position().y;
    }

    // The widened rectangle's extent on the motion axis, in scene points: the whole window.
    float windowLength() const {
        return horizontal(slide_) ? director().designSize().width : director().designSize().height;
    }

    // The strips each scene loses with a margin: the incoming scene's at the side away from
    // where it comes from, the outgoing scene's at the side the incoming one comes from.
    void cutStrips(float half, Strip& in, Strip& out) const {
        const float w = windowLength();
        const Strip low{0, half}, high{w - half, w};
        const bool fromHigh = slide_ == SLIDE_RIGHT || slide_ == SLIDE_TOP;
        in = fromHigh ? low : high;
        out = fromHigh ? high : low;
    }

    static bool same(trellis::Color4B a, trellis::Color4B b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    }

    SLIDE_ARRAY slide_ = SLIDE_NORMAL;
};

// Counts the samples with centres in the strip (moved by offset) and those among them that
// show colour. A centre within kEdge of an edge is left out: the renderer takes a pixel whose
// centre lies on a clip edge, and which side of it a float position lands is not measured.
constexpr float kEdge = 0.001f;
void inStrip(const std::vector<Sample>& samples, Strip strip, float offset, trellis::Color4B colour,
             int& inside, int& showing) {
    for (const auto& s : samples) {
        if (s.at < strip.lo + offset + kEdge || s.at >= strip.hi + offset - kEdge) continue;
        ++inside;

        showing += s.colour.r == colour.r && s.colour.g == colour.g && s.colour.b == colour.b;
    }
}

TEST_F(SlideClipping, WithMargin8NeitherSceneDrawsInItsCutStrip) {
    for (const SideCase& c : kSides) {
        start(c, 8.f);
        Strip inCut{}, outCut{};
        cutStrips(4.f, inCut, outCut);
        // The 4 points next to each cut strip, which the scene does draw.
        const Strip inNext = inCut.lo == 0 ? Strip{4, 8} : Strip{inCut.lo - 4, inCut.lo};
        const Strip outNext = outCut.lo == 0 ? Strip{4, 8} : Strip{outCut.lo - 4, outCut.lo};
        int frames = 0, inChecked = 0, outChecked = 0, inDrawn = 0, outDrawn = 0, nextSeen = 0;
        while (trellis::TransitionScene* t = frame()) {
            ++frames;
            const auto samples = line();
            int inside = 0, showing = 0;
            inStrip(samples, inCut, along(t->inScene()), colourOf(kLevel), inside, showing);
            inChecked += inside;
            EXPECT_EQ(showing, 0) << "incoming, slide " << c.slide << " frame " << frames;
            inside = showing = 0;
            inStrip(samples, outCut, along(t->outScene()), colourOf(kMain), inside, showing);
            outChecked += inside;
            EXPECT_EQ(showing, 0) << "outgoing, slide " << c.slide << " frame " << frames;
            inside = showing = 0;
            inStrip(samples, inNext, along(t->inScene()), colourOf(kLevel), inside, showing);
            inDrawn += showing;
            nextSeen += inside;
            inside = showing = 0;
            inStrip(samples, outNext, along(t->outScene()), colourOf(kMain), inside, showing);
            outDrawn += showing;
            nextSeen += inside;
        }
        EXPECT_GE(frames, 29) << c.slide;
        EXPECT_GT(inChecked, 60) << c.slide;
        EXPECT_GT(outChecked, 60) << c.slide;
        EXPECT_EQ(inDrawn + outDrawn, nextSeen) << c.slide;  // beside the strips both draw
        EXPECT_GT(nextSeen, 100) << c.slide;
        EXPECT_TRUE(shownTexts().empty()) << c.slide;
        ASSERT_NE(director().runningScene(), nullptr);
        EXPECT_STREQ(dynamic_cast<ZenScene*>(director().runningScene())->getSceneName(),
                     "Page_level");
        driver_.reset();
        driver_.emplace();
    }
}

TEST_F(SlideClipping, WithMargin0OnlyTheVisibleAreaClips) {
    for (const SideCase& c : kSides) {
        start(c, 0.f);
        Strip inCut{}, outCut{};
        cutStrips(4.f, inCut, outCut);
        const bool inOnTop = c.slide == SLIDE_RIGHT || c.slide == SLIDE_BOTTOM;
        int frames = 0, gaps = 0, topStripChecked = 0, topStripDrawn = 0;
        while (trellis::TransitionScene* t = frame()) {
            ++frames;
            const auto samples = line();
            // The two scenes meet: no pixel on the line is left to the clear colour.
            for (const auto& s : samples)
                gaps += !same(s.colour, colourOf(kLevel)) && !same(s.colour, colourOf(kMain));
            // What a margin would cut from the scene on top is drawn.
            if (inOnTop)
                inStrip(samples, inCut, along(t->inScene()), colourOf(kLevel), topStripChecked,
                        topStripDrawn);
            else
                inStrip(samples, outCut, along(t->outScene()), colourOf(kMain), topStripChecked,
                        topStripDrawn);
        }
        EXPECT_GE(frames, 29) << c.slide;
        EXPECT_EQ(gaps, 0) << c.slide;
        EXPECT_GT(topStripChecked, 60) << c.slide;
        EXPECT_EQ(topStripDrawn, topStripChecked) << c.slide;
        driver_.reset();
        driver_.emplace();
    }
}

TEST_F(SlideClipping, TheClipCoversTheWindowAcrossTheCropAndTheVisibleAreaAlongIt) {
    // Mid-slide from the right on 720 x 1280 (x 24..744 of the design shows): the incoming
    // scene's picture is cut at its left clip edge only; its right part, in the cropped band
    // of the window, comes into view as it moves.
    start(kSides[0], 8.f);
    trellis::TransitionScene* t = nullptr;
    for (int i = 0; i < 15; ++i) t = frame();
    ASSERT_NE(t, nullptr);
    const float x = along(t->inScene());
    ASSERT_GT(x, 30.f);
    ASSERT_LT(x, 700.f);
    int wrong = 0, checked = 0;
    for (const auto& s : line()) {
        if (s.at < x + 5 || s.at > x + 764) continue;  // inside the incoming scene's clip
        ++checked;
        wrong += !same(s.colour, colourOf(kLevel));
    }
    EXPECT_GT(checked, 20);
    EXPECT_EQ(wrong, 0);
}

TEST_F(SlideClipping, AnUnbalancedScissorStackIsReportedWhileASlideDraws) {
    start(kSides[0], 8.f);
    ZenScissorStack::shareZenScissorStack()->push(nullptr, 0, 0, 768, 1280);
    driver().stepFrame();
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"GL_SCISSOR_TEST AssertIsNull.",
                                                      "GL_SCISSOR_TEST AssertIsNull."}));
    ZenScissorStack::shareZenScissorStack()->pop();
}

}  // namespace

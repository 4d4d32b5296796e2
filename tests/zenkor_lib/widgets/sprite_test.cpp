// Multi-state sprites: placement from frame names, the frame animator's timing and callbacks,
// the refusals, copies and text sprites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "scene/ZenSprite.h"
#include "trellis/core/scheduler.h"
#include "widget_stage.h"

namespace widgets_test {
namespace {

using trellis::Vec2;

// A frame of its own small texture, so frames can be told apart.
trellis::SpriteFrame* solidFrame(unsigned char shade, int side = 4) {
    // The fill covers the alpha byte too, so a low shade is nearly transparent. The cast comes
    // first so that the whole product is worked out in size_t: side 4 gives 64 bytes. Two calls
    // with the same shade still make two textures and two frames.
    std::vector<unsigned char> rgba(static_cast<size_t>(side) * side * 4, shade);
    trellis::Texture* texture = trellis::Texture::createFromRgba(rgba.data(), side, side);
    return trellis::SpriteFrame::create(texture, trellis::Rect(0, 0, side, side));
}

// Records which callbacks ran, in order.
class Listener : public trellis::Ref {
public:
    void frameOne(ZenSprite*) { calls.push_back("frame1"); }
    void frameTwo(ZenSprite*) { calls.push_back("frame2"); }
    void frameZero(ZenSprite*) { calls.push_back("frame0"); }
    // The name is read from the sprite at call time, so the entry also tells which state was
    // current when the callback ran.
    void wrapped(ZenSprite* s) { calls.push_back("state " + s->getStateName()); }
    std::vector<std::string> calls;
};

// Builds sprites by hand from solidFrame pictures and finds the shown picture again by comparing
// it with frames_. That gives the tests a second witness beside getFrameIndex(), which reports
// only the animator's own count.
class Sprites : public WidgetStage {
protected:
    // A sprite with three frames of 0.1 s in state "A" (frame callbacks on frames 1 and 2).
    ZenSprite* threeFrames(Listener* listener = nullptr) {
        // The sprite starts with no state; the first __addState2 call creates "A" and makes it
        // current. Calls with the same state name append frames in order.
        ZenSprite* s = ZenSprite::zencreate(nullptr, 0);
        frames_ = {solidFrame(10), solidFrame(20), solidFrame(30)};
        // Frame 0 gets no callback even when a listener is given, so a wrap of this sprite records
        // nothing until a state callback is set.
        s->__addState2(nullptr, 0, "f0", "A", frames_[0], 0.1f, nullptr, nullptr);
        s->__addState2(nullptr, 0, "f1", "A", frames_[1], 0.1f, listener,
                       listener ? zen_sprite_handler(&Listener::frameOne) : nullptr);
        s->__addState2(nullptr, 0, "f2", "A", frames_[2], 0.1f, listener,
                       listener ? zen_sprite_handler(&Listener::frameTwo) : nullptr);
        return s;
    }
    // Returns -1 when the picture is none of frames_, for example while a frame of another state
    // is shown.
    int shownFrame(const ZenSprite* s) const {
        for (size_t i = 0; i < frames_.size(); ++i)
            if (s->isFrameDisplayed(frames_[i])) return static_cast<int>(i);
        return -1;
    }
    // threeFrames() overwrites this list, so shownFrame() can speak only for the sprite built
    // last.
    std::vector<trellis::SpriteFrame*> frames_;  // kept alive by the sprites that show them
};

TEST_F(Sprites, ThreeFramesOfATenthStepStrictlyAfterEachEndAndWrapAround) {
    ZenSprite* s = threeFrames();
    struct Step {
        float dt;
        int frame;      // frame index after the step
        float elapsed;  // seconds since the cycle began
    };
    // The end times are the running sums 0.1, 0.2, 0.3 (in float): a frame ends only once the
    // elapsed time is strictly beyond its end.
    const float end0 = 0.1f, end1 = 0.1f + 0.1f, end2 = end1 + 0.1f;
    // The steps are differences between target times, so the running sum lands on or just past a
    // bound. In the last row 0.202 + 0.1 = 0.302 is beyond 0.3, and the wrap leaves 0.002.
    const Step steps[] = {
        {end0, 0, end0},                                         // exactly 0.1 s: not yet
        {0.001f, 1, end0 + 0.001f},                              // strictly more: the second frame
        {end1 - (end0 + 0.001f), 1, end1},                       // exactly 0.2 s: still the second
        {0.002f, 2, end1 + 0.002f},                              // the third
        {end2 - end1, 0, end1 + 0.002f + (end2 - end1) - end2},  // past 0.3 s: wraps, less 0.3
    };
    // The sprite is not on the stage, so these direct update() calls are the only time it gets.
    for (const Step& st : steps) {
        s->update(st.dt);
        EXPECT_EQ(s->getFrameIndex(), st.frame);
        EXPECT_EQ(shownFrame(s), st.frame);
        EXPECT_NEAR(s->getElapsed(), st.elapsed, 1e-6);
    }
}

// One second is past all three frame ends, yet an update moves by one frame at most. The surplus
// stays in the elapsed time instead of skipping pictures.
TEST_F(Sprites, ALongEngineFrameStillAdvancesOneFrameOnly) {
    ZenSprite* s = threeFrames();
    s->update(1.f);
    EXPECT_EQ(s->getFrameIndex(), 1);
    s->update(1.f);
    EXPECT_EQ(s->getFrameIndex(), 2);
    s->update(1.f);
    EXPECT_EQ(s->getFrameIndex(), 0);
    // The wrap takes off one cycle length, once: 3.0 - 0.3 = 2.7. A remainder by the cycle length
    // would leave a value near 0 or near 0.3 instead.
    EXPECT_NEAR(s->getElapsed(), 3.f - 0.3f, 1e-5);
}

TEST_F(Sprites, OnTheStageTheAnimationFollowsTheEnginesFrames) {
    ZenSprite* s = ZenSprite::zencreate(nullptr, 0);
    frames_ = {solidFrame(10), solidFrame(20)};
    // 0.105 s a frame: 6 engine frames (0.1 s) show the first, the 7th (0.1167 s) the second.
    s->__addState2(nullptr, 0, "f0", "A", frames_[0], 0.105f, nullptr, nullptr);
    s->__addState2(nullptr, 0, "f1", "A", frames_[1], 0.105f, nullptr, nullptr);
    stage(s);
    EXPECT_TRUE(driver_->director().scheduler().hasUpdate(s));
    // Six frames reach 0.1 s and the seventh 0.1167 s. The end at 0.105 s lies clear of both, so
    // float rounding cannot decide which picture is seen.
    driver_->stepFrames(6);
    EXPECT_EQ(shownFrame(s), 0);
    driver_->stepFrame();
    EXPECT_EQ(shownFrame(s), 1);
    driver_->stepFrames(6);  // 13 frames = 0.2167 s > 0.21
    EXPECT_EQ(shownFrame(s), 0);
}

TEST_F(Sprites, FrameCallbacksOnStepsTheFirstFramesOnlyOnWrapAndWithoutAStateCallback) {
    auto listener = trellis::RefPtr<Listener>::adopt(new Listener());
    ZenSprite* s = threeFrames(listener.get());
    // The first frame's callback is given by a second state built the same way.
    ZenSprite* t = ZenSprite::zencreate(nullptr, 0);
    t->__addState2(nullptr, 0, "f0", "B", solidFrame(1), 0.1f, listener.get(),
                   zen_sprite_handler(&Listener::frameZero));
    t->__addState2(nullptr, 0, "f1", "B", solidFrame(2), 0.1f, nullptr, nullptr);

    // The elapsed time runs 0.11, 0.22, 0.33, passing the ends 0.1, 0.2 and 0.3 in turn. The third
    // update wraps to frame 0 and leaves 0.03, with no callback to run.
    for (int i = 0; i < 3; ++i) s->update(0.11f);
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"frame1", "frame2"}));
    s->setStateCallBack("A", listener.get(), &Listener::wrapped);
    s->setStateCallBack("missing", listener.get(), &Listener::wrapped);  // ignored
    // From the 0.03 left over the sums are 0.14, 0.25 and 0.36, so the same three steps happen
    // again. This time the wrap finds the state callback.
    for (int i = 0; i < 3; ++i) s->update(0.11f);
    EXPECT_EQ(listener->calls,
              (std::vector<std::string>{"frame1", "frame2", "frame1", "frame2", "state A"}));

    listener->calls.clear();
    t->update(0.11f);  // to the second frame: it has no callback
    EXPECT_TRUE(listener->calls.empty());
    t->update(0.11f);  // wraps: no state callback, so the first frame's
    EXPECT_EQ(listener->calls, std::vector<std::string>{"frame0"});
    t->setStateCallBack("B", listener.get(), &Listener::wrapped);
    t->update(0.11f);
    t->update(0.11f);
    // The list was not cleared, so "frame0" is the entry from the earlier wrap. The new wrap adds
    // only "state B": a state callback takes the place of the first frame's callback, it does not
    // run beside it.
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"frame0", "state B"}));
}

TEST_F(Sprites, StatesSwitchByNameAndRestartFromTheirFirstFrame) {
    ZenSprite* s = threeFrames();
    trellis::SpriteFrame* b0 = solidFrame(40);
    // A duration of zero is replaced by 0.25 s, which the time check further down reads back.
    // Adding a second state does not switch to it.
    s->__addState2(nullptr, 0, "b0", "B", b0, 0.f, nullptr, nullptr);  // 0 s: 0.25 s
    EXPECT_EQ(s->getStateName(), "A");  // the first state stays current
    EXPECT_EQ(s->getFrameCount("B"), 1);
    EXPECT_EQ(s->getFrameCount("A"), 3);
    EXPECT_EQ(s->getFrameCount("nothing"), 0);
    EXPECT_EQ(s->getFrameCount(), 3);
    // Moves "A" on to its second frame, so that the return to "A" below can show a real restart
    // and not a sprite that never moved.
    s->update(0.15f);
    s->setStateName("B");
    EXPECT_EQ(s->getStateName(), "B");
    // The switch changes the picture at once, without waiting for an update.
    EXPECT_TRUE(s->isFrameDisplayed(b0));
    EXPECT_FLOAT_EQ(s->getStateInfo()->time, 0.25f);
    s->setStateName("nothing");  // ignored
    EXPECT_EQ(s->getStateName(), "B");
    s->setStateName("A");
    EXPECT_EQ(s->getFrameIndex(), 0);
    EXPECT_EQ(s->getElapsed(), 0.f);
    EXPECT_EQ(shownFrame(s), 0);
}

TEST_F(Sprites, InterleavedStatesAndLongNamesAreRefused) {
    struct Case {
        std::vector<std::string> states;  // one frame added to each, in order
        bool refused;
        const char* message;  // UTF-8
        int records;          // in use afterwards, unused record 0 included
    };
    // The two names sit on either side of the limit: 31 characters are accepted, 32 are refused.
    const std::string name31(31, 'n');
    const std::string name32(32, 'n');
    // The literals are split before a, b and 31 because a hex escape takes in every hex digit that
    // follows it. Joined up, "\xa0" and "a" would be read as one escape.
    const char* interleaved =  // 不能交错状态增加帧，如先加a状态，后加b状态，接着又加a状态。
        "\xe4\xb8\x8d\xe8\x83\xbd\xe4\xba\xa4\xe9\x94\x99\xe7\x8a\xb6\xe6\x80\x81\xe5\xa2\x9e"
        "\xe5\x8a\xa0\xe5\xb8\xa7\xef\xbc\x8c\xe5\xa6\x82\xe5\x85\x88\xe5\x8a\xa0"
        "a\xe7\x8a\xb6\xe6\x80\x81\xef\xbc\x8c\xe5\x90\x8e\xe5\x8a\xa0"
        "b\xe7\x8a\xb6\xe6\x80\x81\xef\xbc\x8c\xe6\x8e\xa5\xe7\x9d\x80\xe5\x8f\x88\xe5\x8a\xa0"
        "a\xe7\x8a\xb6\xe6\x80\x81\xe3\x80\x82";
    // This message ends with a newline and the one above does not; the comparison below is exact,
    // so the difference matters.
    const char* tooLong =  // 状态名称长度不动超过31。
        "\xe7\x8a\xb6\xe6\x80\x81\xe5\x90\x8d\xe7\xa7\xb0\xe9\x95\xbf\xe5\xba\xa6\xe4\xb8\x8d"
        "\xe5\x8a\xa8\xe8\xb6\x85\xe8\xbf\x87"
        "31\xe3\x80\x82\n";
    // A record is used for each state and for each frame, on top of record 0. A, A, B, B gives 1 +
    // 3 + 3 = 7. In A, B, A the third add is refused, which leaves 1 + 2 + 2 = 5.
    const Case cases[] = {
        {{"A", "A", "B", "B"}, false, nullptr, 1 + 3 + 3},
        {{"A", "B", "A"}, true, interleaved, 1 + 2 + 2},
        {{name31}, false, nullptr, 1 + 2},
        {{name32}, true, tooLong, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.states.back());
        // A fresh engine for each: a refusal ends it.
        TearDown();
        // The calls stay paired with the framework's own: the first TearDown() closes the SetUp()
        // run before the test body, and the last SetUp() is closed after it. The message box has
        // to start empty in each case, or the counts below would include an earlier refusal.
        SetUp();
        ZenSprite* s = ZenSprite::zencreate(nullptr, 0);
        for (const std::string& state : c.states)
            s->__addState2(nullptr, 0, "f", state.c_str(), solidFrame(9), 0.1f, nullptr, nullptr);
        const auto& boxes = trellis::headlessMessageBox().records();
        EXPECT_EQ(driver_->director().isEndRequested(), c.refused);
        EXPECT_EQ(s->getRecordCount(), c.records);  // the refused add left nothing behind
        if (!c.refused) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // Stops the test here if no box was recorded, since the next lines index into the list.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "");
        EXPECT_EQ(boxes[0].text, c.message);
    }
}

TEST_F(Sprites, MoreThan31FramesGrowTheTableWithoutLosingAny) {
    ZenSprite* s = ZenSprite::zencreate(nullptr, 0);
    std::vector<trellis::SpriteFrame*> frames;
    for (int i = 0; i < 40; ++i) {
        frames.push_back(solidFrame(static_cast<unsigned char>(i)));
        // The two states are filled one after the other, 20 frames each, because going back to "a"
        // after "b" would be refused.
        s->__addState2(nullptr, 0, "f", i < 20 ? "a" : "b", frames.back(), 0.05f, nullptr, nullptr);
    }
    EXPECT_EQ(s->getRecordCount(), 1 + 2 + 40);
    EXPECT_EQ(s->getRecordCapacity(), 64);
    EXPECT_EQ(s->getFrameCount("a"), 20);
    EXPECT_EQ(s->getFrameCount("b"), 20);
    // getStateFrame() counts within the current state, so "b" has to be selected first; its frame
    // i is then frames[20 + i].
    s->setStateName("b");
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(s->getStateFrame(i), nullptr);
        EXPECT_EQ(s->getStateFrame(i)->frame.get(), frames[20 + i]);
        EXPECT_EQ(s->getStateFrame(i)->index, i);
        EXPECT_EQ(s->getStateFrame(i)->count, 20);
        // A frame's time is its end within the cycle, not its duration: 0.05 for the first and 1.0
        // for the twentieth. The tolerance covers the error of the repeated float additions.
        EXPECT_NEAR(s->getStateFrame(i)->time, 0.05f * (i + 1), 1e-5);
    }
}

TEST_F(Sprites, ACloneHasTheStatesInNameOrderAndStartsOnTheFirst) {
    auto listener = trellis::RefPtr<Listener>::adopt(new Listener());
    ZenSprite* s = ZenSprite::zencreate(nullptr, 0);
    trellis::SpriteFrame* b0 = solidFrame(1);
    trellis::SpriteFrame* a0 = solidFrame(2);
    trellis::SpriteFrame* a1 = solidFrame(3);
    // "b" is added first and so is current in the original, while the copy takes its states by
    // name and starts on "a".
    s->__addState2(nullptr, 0, "b0", "b", b0, 0.2f, nullptr, nullptr);
    s->__addState2(nullptr, 0, "a0", "a", a0, 0.1f, nullptr, nullptr);
    s->__addState2(nullptr, 0, "a1", "a", a1, 0.3f, listener.get(),
                   zen_sprite_handler(&Listener::frameOne));
    s->setStateCallBack("a", listener.get(), &Listener::wrapped);
    s->setPosition(12.f, 34.f);
    EXPECT_EQ(s->getStateName(), "b");

    ZenSprite* copy = zen_clonse_zensprite(s);
    EXPECT_EQ(copy->getStateName(), "a");
    EXPECT_TRUE(copy->isFrameDisplayed(a0));
    EXPECT_EQ(copy->position(), Vec2(12.f, 34.f));
    EXPECT_EQ(copy->getFrameCount("a"), 2);
    // Times are running ends, 0.1 and 0.4 here, so the difference gives back the second frame's
    // own duration.
    EXPECT_NEAR(copy->getStateFrame(1)->time - copy->getStateFrame(0)->time, 0.3f, 1e-6);
    EXPECT_EQ(copy->getStateInfo()->callback, nullptr);  // state callbacks are not copied
    // Passing 0.1 s steps the copy to its second frame, whose callback reaches the same listener:
    // frame callbacks are copied, unlike the state's.
    copy->update(0.11f);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"frame1"});

    // The plain copy takes the picture the original shows now, b0, and not the first state by
    // name.
    trellis::Sprite* plain = zen_clonse_sprite(s);
    EXPECT_TRUE(plain->isFrameDisplayed(b0));
    EXPECT_EQ(plain->position(), Vec2(12.f, 34.f));
    EXPECT_EQ(dynamic_cast<ZenSprite*>(plain), nullptr);
}

TEST_F(Sprites, ATextSpriteShowsItsLineAsAPictureAndCopiesAsText) {
    ZenSprite* text = ZenSprite::zencreate(nullptr, 0, "Level 12", "Arial", 30.f, {255, 0, 0});
    ASSERT_NE(text->getLabel(), nullptr);
    ASSERT_NE(text->spriteFrame(), nullptr);
    EXPECT_EQ(text->texture(), text->getLabel()->texture());
    const float width = text->contentSize().width;
    EXPECT_GT(width, 0.f);
    EXPECT_EQ(text->color(), (trellis::Color3B{255, 0, 0}));
    text->setString("Level 123");
    EXPECT_EQ(text->getLabel()->string(), "Level 123");
    EXPECT_GT(text->contentSize().width, width);
    // Checked again after the text change, because a sprite left on the label's earlier texture
    // would still show the old line.
    EXPECT_EQ(text->texture(), text->getLabel()->texture());

    ZenSprite* copy = text->clone();
    ASSERT_NE(copy->getLabel(), nullptr);
    // The copy carries the current text, not the string the sprite was created with.
    EXPECT_EQ(copy->getLabel()->string(), "Level 123");
    EXPECT_EQ(copy->getLabel()->fontSize(), 30.f);
    EXPECT_EQ(copy->color(), (trellis::Color3B{255, 0, 0}));
    EXPECT_EQ(copy->getStateName(), "");  // no state

    ZenSprite* empty = ZenSprite::zencreate(nullptr, 0);
    empty->setString("ignored");  // not a text sprite: a log line, nothing else
    EXPECT_EQ(empty->spriteFrame(), nullptr);
}

// These tests ask for pictures by frame name, so the stage must have them in the shared frame
// cache before a test body runs.
class SheetSprites : public SheetStage {};

TEST_F(SheetSprites, OnePictureSpritesStandAtTheirDesignPositionOrTheCentre) {
    ZenSprite* design = ZenSprite::zencreate(nullptr, 0, nullptr, "p10-02.png1");
    EXPECT_EQ(design->position(), zen_pos(zen_point_of("p10-02.png1")));
    // Guards the check above: if the picture's own point were the same as zen_design_mm(), a match
    // would not show which of the two was used.
    EXPECT_NE(design->position(), zen_design_mm());
    EXPECT_TRUE(design->isFrameDisplayed(
        trellis::SpriteFrameCache::shared().spriteFrameByName("p10-02.png1")));

    ZenSprite* plain = ZenSprite::zencreate(nullptr, 0, nullptr, "p10-02.png");
    EXPECT_EQ(plain->position(), Vec2(384.f, 640.f));  // the centre of the 768 x 1280 design

    ZenSprite* moved = ZenSprite::zencreate(nullptr, 0);
    // A position set before the first picture is added is kept; adding the picture does not move
    // the sprite to its design point.
    moved->setPosition(10.f, 20.f);
    moved->__addState(nullptr, 0, nullptr, "a", "p10-01.png1", 0.5f, nullptr, nullptr);
    EXPECT_EQ(moved->position(), Vec2(10.f, 20.f));
}

TEST_F(SheetSprites, AOnePictureSpriteIsNeverUpdated) {
    ZenSprite* s = ZenSprite::zencreate(nullptr, 0, nullptr, "p10-02.png1");
    stage(s);
    EXPECT_EQ(s->getStateName(), "a");
    EXPECT_EQ(s->getFrameCount(), 1);
    EXPECT_FLOAT_EQ(s->getStateInfo()->time, 0.5f);
    EXPECT_FALSE(driver_->director().scheduler().hasUpdate(s));
    // Two seconds are four times the picture's 0.5 s, so a sprite that did receive updates would
    // show it in its elapsed time.
    driver_->advance(2.0);
    EXPECT_EQ(s->getFrameIndex(), 0);
    EXPECT_EQ(s->getElapsed(), 0.f);
    // A second frame makes it an animation.
    s->__addState(nullptr, 0, nullptr, "a", "p10-01.png1", 0.5f, nullptr, nullptr);
    // The sprite is already on the stage, so adding the frame must itself register it for updates.
    EXPECT_TRUE(driver_->director().scheduler().hasUpdate(s));
}

TEST_F(SheetSprites, AFlipSetFromOutsideDoesNotSurviveTheNextVisit) {
    ZenSprite* s = ZenSprite::zencreate(nullptr, 0, nullptr, "p10-02.png1");
    stage(s);
    driver_->enableRendering();
    s->setFlipX(true);
    // The flip is lost while this frame is visited and drawn, so a flip set by a caller lasts no
    // longer than the next visit.
    driver_->stepFrame();
    EXPECT_FALSE(s->isFlipX());
}

}  // namespace
}  // namespace widgets_test

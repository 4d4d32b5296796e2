// The scene stack: what each navigation call records and asks of the director, the refusals
// with their messages, the slides on the way back, the back key, the queries and teardown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/ZenScene.h"
#include "scene/ZenTransitionSlideIn.h"
#include "stage_fixture.h"
#include "support/zen_encoding.h"
#include "test_pages.h"
#include "trellis/core/director.h"
#include "trellis/core/layer.h"

namespace {

using namespace pages;

// These tests drive the page stack through its free functions and check two records against each
// other: the named levels and the director's own scene stack, whose depths can differ. Tests that
// navigate call launch() first, because it puts the first page on the director. After that a
// navigation call changes the named levels at once, while the running scene follows when driver
// frames are stepped. nextTransition() steps one frame to catch a slide and settle() goes past its
// end. Refusals are read from the recorded message boxes, and page lifetimes from the built, count
// and events records in namespace pages.
constexpr float kD = 0.5f;
// The margin handed to the slides. A transition reports half of what it was given, so a margin of
// 6 reads back as 3 and one of 4 as 2 through halfMarginOf().
constexpr float kM = 8.f;

class SceneStack : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        // The build counts and page events live outside the fixture, so tests that expect exact
        // numbers, such as built[kMain] == 1, need them cleared first.
        pages::reset();
    }

    /// Builds the first page and runs it, as the launch does.
    ZenScene* launch(ZenSceneCloneFunc factory) {
        ZenScene* scene = zen_get_launch_scene(factory);
        director().runWithScene(scene);
        // One frame makes the page the running scene before the caller navigates. The calls refuse
        // to work when the running scene is not a ZenScene.
        driver().stepFrame();
        return scene;
    }
    /// Lets a change and its slide finish.
    void settle() { driver().advance(0.7); }
    /// Pushes scene with the game's slide of the side and lets it finish.
    void pushed(ZenScene* scene, SLIDE_ARRAY slide) {
        __zen_push_scene(scene, slide, kD, kM);
        // The wait of 0.7 is longer than kD (0.5), so the slide is over and running() gives a page
        // again. Without it a second call would meet the transition and be refused.
        settle();
    }
    /// The stack description in UTF-8.
    static std::string text() { return zen_gbk_to_utf8(zen_get_scene_stack_string()); }
    // Expected text for a stack whose names are joined by " > ", bottom first. It is UTF-8, which
    // is why text() converts the GBK description before the two are compared.
    static std::string described(const std::string& names) {
        return "●● 现有场景栈：" + names + " ●●";
    }
    // Null while a slide is on, because the running scene is then the transition and not a page.
    ZenScene* running() { return dynamic_cast<ZenScene*>(director().runningScene()); }
    /// Runs the frame that applies a change and returns the transition it shows, if any.
    trellis::TransitionScene* nextTransition() {
        // The director applies a requested change in the next frame. A change without a slide
        // shows the page directly, so the cast gives null.
        driver().stepFrame();
        return dynamic_cast<trellis::TransitionScene*>(director().runningScene());
    }
};

// ----- sequences -----

TEST_F(SceneStack, SequencesOfCallsAndTheStackTextAfterEach) {
    // One navigation call and the complete list of names expected once it has settled.
    struct Step {
        const char* what;
        std::function<void()> call;
        const char* names;  // the stack, bottom first
    };
    // The order matters: each step starts from the stack left by the one before. The lambdas build
    // their page when the step runs, so no page exists ahead of its turn. For example, popping to
    // Page_play and replacing it takes four levels to three: Page_Pause is dropped and a new
    // Page_play takes the old one's place.
    const std::vector<Step> steps = {
        {"push from the right", [] { zen_push_scene_from_right(make<kLevel>(), kD, kM); },
         "Page_main > Page_level"},
        {"push from the bottom", [] { zen_push_scene_from_bottom(make<kStore>(), kD, kM); },
         "Page_main > Page_level > Page_store"},
        {"pop", [] { __zen_pop_scene(nullptr, 0); }, "Page_main > Page_level"},
        {"push at once", [] { zen_push_scene_from_normal(make<kInitin>()); },
         "Page_main > Page_level > Page_Initin"},
        {"replace at once", [] { zen_replace_scene_from_normal(make<kPlay>()); },
         "Page_main > Page_level > Page_play"},
        {"push a dialog", [] { zen_push_scene_from_top(make<kPause>(), kD, kM); },
         "Page_main > Page_level > Page_play > Page_Pause"},
        {"pop to the play page and replace it",
         [] { zen_pop_to_and_replace_from_left("Page_play", make<kPlay>(), kD, kM); },
         "Page_main > Page_level > Page_play"},
        {"replace from the right", [] { zen_replace_scene_from_right(make<kResult>(), kD, kM); },
         "Page_main > Page_level > Page_calculation"},
        {"push over the result", [] { zen_push_scene_from_left(make<kLife>(), kD, kM); },
         "Page_main > Page_level > Page_calculation > Page_Life"},
        {"pop to a level two below",
         [] { __zen_pop_to(nullptr, 0, "Page_level", false, nullptr, SLIDE_NORMAL, 0, 0); },
         "Page_main > Page_level"},
        {"pop to the root and replace it",
         [] { zen_pop_to_root_and_replace_from_right(make<kHelp>(), kD, kM); }, "Page_help"},
        {"push from the left", [] { zen_push_scene_from_left(make<kStore>(), kD, kM); },
         "Page_help > Page_store"},
        {"pop to the root", [] { __zen_pop_scene_to_root(nullptr, 0); }, "Page_help"},
        {"pop on a lone root does nothing", [] { __zen_pop_scene(nullptr, 0); }, "Page_help"},
    };
    launch(&make<kMain>);
    EXPECT_EQ(text(), described("Page_main"));
    for (const Step& step : steps) {
        step.call();
        settle();
        EXPECT_EQ(text(), described(step.names)) << step.what;
        ASSERT_NE(running(), nullptr) << step.what;
        // The recorded name on top must agree with what is really on the stage, not just with the
        // expected text.
        EXPECT_EQ(std::string(running()->getSceneName()), zen_get_scene_stack_name_array().back())
            << step.what;
        // The top level holds no instance; every level below holds the one it covered.
        const auto& stack = __zen_scene_stack();
        // The instance on top belongs to the running scene; an entry takes hold of one when
        // another page covers it.
        EXPECT_FALSE(stack.back().scene) << step.what;
        // Writing i + 1 < size() leaves out the top entry and also avoids the unsigned wrap that
        // size() - 1 would give on an empty stack.
        for (size_t i = 0; i + 1 < stack.size(); ++i)
            EXPECT_TRUE(stack[i].scene && stack[i].name == stack[i].scene->getSceneName())
                << step.what << " level " << i;
    }
    // No step was refused. That includes the last one: a pop on a lone root is silent, not an
    // error with a message.
    EXPECT_TRUE(shownTexts().empty());
}

// A page made while another is running is not recorded until a navigation call takes it; only the
// launch page made a root entry.
TEST_F(SceneStack, BuildingPagesAddsNoLevelsByItself) {
    launch(&make<kMain>);
    make<kLevel>();
    make<kPlay>();
    EXPECT_EQ(zen_get_scene_stack_name_array(), (std::vector<std::string>{"Page_main"}));
}

TEST_F(SceneStack, TheDescriptionOfTwoLevels) {
    launch(&make<kLevel>);
    zen_push_scene_from_right(make<kStore>(), kD, kM);
    // Compares the raw string without the conversion in text(), so this test pins the stored bytes
    // themselves. The other tests would not notice an encoding change that the converter also
    // followed.
    EXPECT_EQ(zen_get_scene_stack_string(),
              "\xA1\xF1\xA1\xF1 \xCF\xD6\xD3\xD0\xB3\xA1\xBE\xB0\xD5\xBB\xA3\xBA"
              "Page_level > Page_store \xA1\xF1\xA1\xF1");
}

// ----- refusals -----

constexpr char kN01[] = "N01", kN02[] = "N02", kN03[] = "N03", kN04[] = "N04", kN05[] = "N05",
               kN06[] = "N06", kN07[] = "N07", kN08[] = "N08", kN09[] = "N09", kN10[] = "N10",
               kN11[] = "N11", kN12[] = "N12", kN13[] = "N13";

TEST_F(SceneStack, TheThirteenthPushIsRefusedWhileTheDirectorStillPushes) {
    // Eleven pages which, with the launch page, fill the twelve levels the stack accepts.
    const ZenSceneCloneFunc levels[] = {&make<kN02>, &make<kN03>, &make<kN04>, &make<kN05>,
                                        &make<kN06>, &make<kN07>, &make<kN08>, &make<kN09>,
                                        &make<kN10>, &make<kN11>, &make<kN12>};
    launch(&make<kN01>);
    for (ZenSceneCloneFunc f : levels) {
        // Pushing without a slide leaves no transition running, so a single frame is enough before
        // the next push.
        zen_push_scene_from_normal(f());
        driver().stepFrame();
    }
    // Checked before the refusal, so that a failure to fill the stack is not mistaken for a wrong
    // limit.
    ASSERT_EQ(__zen_scene_stack().size(), 12u);
    const std::string before = text();
    EXPECT_TRUE(shownTexts().empty());
    zen_push_scene_from_right(make<kN13>(), kD, kM);
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"场景已达12个，不能再压入了。"}));
    // An ordinary refusal has an empty title, unlike the fatal one for a running scene of the
    // wrong type.
    EXPECT_EQ(boxes_.records()[0].title, "");
    EXPECT_EQ(text(), before);
    // The two records part here: the names stay at 12 while the director holds 13, and N13 does
    // come on stage although it has no named level.
    EXPECT_EQ(director().sceneStack().size(), 13u);
    settle();
    EXPECT_STREQ(running()->getSceneName(), "N13");
}

TEST_F(SceneStack, ADuplicateBelowTheTopIsRefusedAndADuplicateOfTheTopIsAllowed) {
    launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_RIGHT);
    // Page_main lies below the top, Page_level, so its name is taken.
    zen_push_scene_from_right(make<kMain>(), kD, kM);
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{"不能压入Page_main, 前面栈中已有此场景。\r\n" +
                                        described("Page_main > Page_level")}));
    EXPECT_EQ(text(), described("Page_main > Page_level"));
    EXPECT_EQ(director().sceneStack().size(), 3u);  // the director pushed all the same
    // The refused page still slides in. It has to finish before the replace below, or that call
    // would fail on the running transition instead of on the name.
    settle();

    passThrottle();
    // Drops the first refusal so that the next comparison sees the message of the replace alone.
    boxes_.clear();
    zen_replace_scene_from_normal(make<kMain>());
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{"不能替换为Page_main, 前面栈中已有此场景。\r\n" +
                                        described("Page_main > Page_level")}));
    EXPECT_EQ(text(), described("Page_main > Page_level"));
    settle();

    boxes_.clear();
    // The duplicate check leaves out the top level, so two neighbouring levels may share a name.
    zen_push_scene_from_right(make<kLevel>(), kD, kM);  // the top's own name
    EXPECT_TRUE(shownTexts().empty());
    EXPECT_EQ(text(), described("Page_main > Page_level > Page_level"));
}

TEST_F(SceneStack, ARunningSceneThatIsNotAZenSceneIsFatalAndTheStackStays) {
    launch(&make<kMain>);
    zen_push_scene_from_right(make<kLevel>(), kD, kM);
    // Steps one frame and not settle(), because the test needs the transition to be the running
    // scene when the next push comes.
    ASSERT_NE(nextTransition(), nullptr);  // mid-slide: the running scene is the transition
    zen_push_scene_from_right(make<kStore>(), kD, kM);
    // Asserted, not expected, because the lines below index the first record.
    ASSERT_EQ(boxes_.records().size(), 1u);
    EXPECT_EQ(boxes_.records()[0].title, "致命错误");
    EXPECT_EQ(boxes_.records()[0].text,
              "当前场景不是ZenScene*类型，请检查是否是在换屏过程中用定时器换屏");
    EXPECT_EQ(text(), described("Page_main > Page_level"));
}

TEST_F(SceneStack, PopToAMissingLevelIsRefusedAndNothingMoves) {
    launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_RIGHT);
    ZenScene* shown = running();
    // Kept so that the end of the test can show that a refused pop asks nothing of the director
    // either.
    const size_t directorLevels = director().sceneStack().size();
    __zen_pop_to(nullptr, 0, "Page_play", false, nullptr, SLIDE_NORMAL, 0, 0);
    // The level on top is not a target: a pop needs a level below it, even though Page_level is in
    // the stack.
    __zen_pop_to(nullptr, 0, "Page_level", false, nullptr, SLIDE_NORMAL, 0, 0);  // the top
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{"zen_pop_to()失败，不存在供弹至的场景Page_play\r\n" +
                                            described("Page_main > Page_level"),
                                        "zen_pop_to()失败，不存在供弹至的场景Page_level\r\n" +
                                            described("Page_main > Page_level")}));
    settle();
    EXPECT_EQ(running(), shown);
    EXPECT_EQ(director().sceneStack().size(), directorLevels);
    EXPECT_EQ(text(), described("Page_main > Page_level"));
}

TEST_F(SceneStack, PopToAndReplaceByANameBelowTheTargetIsRefusedBeforeAnythingMoves) {
    launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_RIGHT);
    pushed(make<kPlay>(), SLIDE_RIGHT);
    pushed(make<kPause>(), SLIDE_RIGHT);
    ZenScene* shown = running();
    // Popping to Page_play and taking it off would leave Page_main > Page_level, and a new
    // Page_main on top would then repeat the name at the bottom. The check looks at the levels
    // below the target.
    zen_pop_to_and_replace_from_left("Page_play", make<kMain>(), kD, kM);
    EXPECT_EQ(
        shownTexts(),
        (std::vector<std::string>{"不能pop到Page_play后再替换成全新场景Page_main\r\n" +
                                  described("Page_main > Page_level > Page_play > Page_Pause")}));
    // Still four: the check comes before the first pop, so a refused call does not leave the stack
    // half unwound.
    EXPECT_EQ(director().sceneStack().size(), 4u);
    settle();
    EXPECT_EQ(running(), shown);
    EXPECT_EQ(text(), described("Page_main > Page_level > Page_play > Page_Pause"));
}

TEST_F(SceneStack, WithOneLevelPopToRootAndRecreateHasNoLevelToPopTo) {
    launch(&make<kMain>);
    // The lone level is also the top, and the top is never a place to pop to.
    EXPECT_FALSE(__zen_can_pop_to("Page_main"));
    // Recreating the root goes through the same pop as __zen_pop_to, so with one level it reports
    // that function's message with the root's name.
    __zen_pop_scene_to_root_and_recreate(nullptr, 0);
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{"zen_pop_to()失败，不存在供弹至的场景Page_main\r\n" +
                                        described("Page_main")}));
}

// ----- slides -----

trellis::SlideSide sideOf(SLIDE_ARRAY slide) {
    // SLIDE_NORMAL has no side and would fall into the default as Bottom, so callers must handle
    // it before asking.
    switch (slide) {
        case SLIDE_LEFT:
            return trellis::SlideSide::Left;
        case SLIDE_RIGHT:
            return trellis::SlideSide::Right;
        case SLIDE_TOP:
            return trellis::SlideSide::Top;
        default:
            return trellis::SlideSide::Bottom;
    }
}

// The half margin a transition of any side carries.
float halfMarginOf(trellis::TransitionScene* t) {
    // Each side has its own class with its own halfMargin(), so the casts are tried in turn. A
    // null or any other transition gives -1, which matches no expected margin.
    if (auto* l = dynamic_cast<ZenTransitionSlideInL*>(t)) return l->halfMargin();
    if (auto* r = dynamic_cast<ZenTransitionSlideInR*>(t)) return r->halfMargin();
    if (auto* u = dynamic_cast<ZenTransitionSlideInT*>(t)) return u->halfMargin();
    if (auto* b = dynamic_cast<ZenTransitionSlideInB*>(t)) return b->halfMargin();
    return -1.f;
}

TEST_F(SceneStack, APopSlidesBackMirroredWithTheSameDurationAndMargin) {
    // The side a level came in from, and the side the page below must come back from.
    struct Case {
        SLIDE_ARRAY pushed;
        SLIDE_ARRAY back;
    };
    const Case cases[] = {{SLIDE_RIGHT, SLIDE_LEFT},
                          {SLIDE_LEFT, SLIDE_RIGHT},
                          {SLIDE_TOP, SLIDE_BOTTOM},
                          {SLIDE_BOTTOM, SLIDE_TOP},
                          {SLIDE_NORMAL, SLIDE_NORMAL}};
    ZenScene* main = launch(&make<kMain>);
    for (const Case& c : cases) {
        // 0.25 and 6 differ from kD and kM on purpose: reading them back on the pop shows that
        // they were kept with the level and not taken from a default.
        __zen_push_scene(make<kLevel>(), c.pushed, 0.25f, 6.f);
        settle();
        __zen_pop_scene(nullptr, 0);
        trellis::TransitionScene* t = nextTransition();
        if (c.back == SLIDE_NORMAL) {
            // A level pushed without a slide also leaves without one, so a single frame already
            // shows the covered page.
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(running(), main);
        } else {
            auto* slide = dynamic_cast<trellis::SlideInTransition*>(t);
            ASSERT_NE(slide, nullptr) << c.pushed;
            EXPECT_EQ(slide->side(), sideOf(c.back)) << c.pushed;
            EXPECT_FLOAT_EQ(slide->duration(), 0.25f);
            EXPECT_FLOAT_EQ(halfMarginOf(slide), 3.f);
            EXPECT_EQ(slide->inScene(), main);  // the covered instance, as it was
        }
        // The next case pushes again, which would be refused while this slide is still running.
        settle();
        EXPECT_EQ(running(), main);
        EXPECT_EQ(text(), described("Page_main"));
    }
    // Five pushes and pops later the first page has been built once: a plain pop brings back the
    // covered instance.
    EXPECT_EQ(built[kMain], 1);
}

TEST_F(SceneStack, ANormalReplaceKeepsTheSlideOfTheLevel) {
    launch(&make<kMain>);
    pushed(make<kInitin>(), SLIDE_RIGHT);
    zen_replace_scene_from_normal(make<kPlay>());
    EXPECT_EQ(nextTransition(), nullptr);
    settle();
    // The level came in from the right, and a replace without a slide does not clear that. The way
    // back still has a slide to mirror.
    EXPECT_EQ(__zen_scene_stack().back().slide, SLIDE_RIGHT);
    zen_replace_scene_from_top(make<kResult>(), 0.3f, 4.f);  // a sliding replace takes its own
    settle();
    EXPECT_EQ(__zen_scene_stack().back().slide, SLIDE_TOP);
    EXPECT_FLOAT_EQ(__zen_scene_stack().back().duration, 0.3f);
    // This second plain replace must keep what the sliding one stored: top, 0.3 and 4. Hence the
    // pop below comes from the bottom with 0.3 and a half margin of 2.
    zen_replace_scene_from_normal(make<kPlay>());
    settle();
    __zen_pop_scene(nullptr, 0);
    auto* slide = dynamic_cast<trellis::SlideInTransition*>(nextTransition());
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->side(), trellis::SlideSide::Bottom);
    EXPECT_FLOAT_EQ(slide->duration(), 0.3f);
    EXPECT_FLOAT_EQ(halfMarginOf(slide), 2.f);
}

TEST_F(SceneStack, PopToAndReplaceSlidesInFromItsOwnSide) {
    launch(&make<kLevel>);
    pushed(make<kPlay>(), SLIDE_RIGHT);
    ZenScene* oldPlay = running();
    pushed(make<kPause>(), SLIDE_BOTTOM);
    // Built ahead of the call so that its pointer can be told apart from the old page, which has
    // the same name.
    ZenScene* newPlay = make<kPlay>();
    zen_pop_to_and_replace_from_left("Page_play", newPlay, kD, kM);
    // No frame has run yet: the names change within the call, ahead of the scenes.
    EXPECT_EQ(text(), described("Page_level > Page_play"));
    EXPECT_EQ(__zen_scene_stack().back().slide, SLIDE_LEFT);
    auto* slide = dynamic_cast<trellis::SlideInTransition*>(nextTransition());
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->side(), trellis::SlideSide::Left);
    EXPECT_EQ(slide->inScene(), newPlay);
    settle();
    EXPECT_EQ(running(), newPlay);
    EXPECT_NE(running(), oldPlay);
    // The new page is on top and running, so its entry must not hold on to it or to the page it
    // replaced.
    EXPECT_FALSE(__zen_scene_stack().back().scene);
    // The replaced level now slides back out mirrored from its new entrance.
    __zen_pop_scene(nullptr, 0);
    slide = dynamic_cast<trellis::SlideInTransition*>(nextTransition());
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->side(), trellis::SlideSide::Right);
}

TEST_F(SceneStack, PoppingThreeLevelsMakesTwoDirectorPopsAndOneReplace) {
    launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_TOP);
    pushed(make<kPlay>(), SLIDE_LEFT);
    pushed(make<kPause>(), SLIDE_RIGHT);
    ASSERT_EQ(director().sceneStack().size(), 4u);
    // The pages already logged events while being pushed; clearing them lets the checks below read
    // from index 0.
    pages::events.clear();
    // Four director levels become two: two pops take off Page_Pause and Page_level's or
    // Page_play's covered level, and the replace then changes the remaining top without altering
    // the depth.
    __zen_pop_scene_to_root(nullptr, 0);
    // Two levels popped, and the one left on top replaced by the slide back.
    ASSERT_EQ(director().sceneStack().size(), 2u);
    EXPECT_NE(dynamic_cast<trellis::TransitionScene*>(director().sceneStack().back()), nullptr);
    // The dropped covered instances left the stage and stopped before anything else.
    for (const char* name : {kLevel, kPlay}) {
        // Guards the two indexed reads. Page_Pause is left out because it is the page sliding
        // away, not a covered one.
        ASSERT_GE(events[name].size(), 2u) << name;
        EXPECT_EQ(events[name][0], "exit") << name;
        EXPECT_EQ(events[name][1], "cleanup") << name;
    }
    auto* slide = dynamic_cast<trellis::SlideInTransition*>(nextTransition());
    ASSERT_NE(slide, nullptr);
    // Page_level came in from the top, so the way back is from the bottom. Page_Pause's own
    // entrance from the right plays no part when several levels go at once.
    EXPECT_EQ(slide->side(), trellis::SlideSide::Bottom);  // mirrors the level above the root
    settle();
    EXPECT_EQ(text(), described("Page_main"));
    // Checked after the slide, since the outgoing page is needed until the slide ends.
    EXPECT_EQ(count(kLevel, "destroyed") + count(kPlay, "destroyed") + count(kPause, "destroyed"),
              3);
}

TEST_F(SceneStack, PushAndPopCyclesLeaveTheDirectorAtMostOneLevelAhead) {
    // A dialog opened and closed over a page again and again, with and without slides.
    launch(&make<kPlay>);
    // Slides and plain changes are mixed because they reach the director in different ways, and a
    // depth that grew by one per round would show after a few rounds.
    const SLIDE_ARRAY slides[] = {SLIDE_RIGHT, SLIDE_NORMAL, SLIDE_BOTTOM, SLIDE_NORMAL,
                                  SLIDE_LEFT};
    for (SLIDE_ARRAY slide : slides) {
        pushed(make<kPause>(), slide);
        // The director may be one level deeper than the names, but the gap must not add up over
        // the rounds.
        EXPECT_LE(director().sceneStack().size(), __zen_scene_stack().size() + 1) << slide;
        __zen_pop_scene(nullptr, 0);
        settle();
        EXPECT_LE(director().sceneStack().size(), __zen_scene_stack().size() + 1) << slide;
    }
    // One dialog per round, each let go by the time its round has settled.
    EXPECT_EQ(count(kPause, "destroyed"), 5);
    // The page the dialogs covered goes once it is replaced: no copy below keeps it.
    zen_replace_scene_from_right(make<kResult>(), kD, kM);
    settle();
    EXPECT_EQ(count(kPlay, "destroyed"), 1);
    // The single named level now matches a single director level, so the slack allowed above is
    // gone after the replace.
    EXPECT_EQ(director().sceneStack().size(), 1u);
    EXPECT_EQ(text(), described("Page_calculation"));
}

TEST_F(SceneStack, ALevelReplacedOrRebuiltOnTheWayBackLeavesTheDirector) {
    struct Case {
        const char* what;
        std::function<void()> back;
    };
    // The first two hand over a new page, with and without a slide. In the third the flag set to
    // true makes the pop build the page itself, so no page is passed.
    const Case cases[] = {
        {"pop to the play page and replace it",
         [] { zen_pop_to_and_replace_from_left("Page_play", make<kPlay>(), kD, kM); }},
        {"the same at once",
         [] { zen_pop_to_and_replace_from_normal("Page_play", make<kPlay>()); }},
        {"pop to the play page, rebuilt",
         [] { __zen_pop_to(nullptr, 0, "Page_play", true, nullptr, SLIDE_NORMAL, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts are checked as exact numbers for each case, so the pages of the previous case
        // must not be included.
        pages::reset();
        launch(&make<kLevel>);
        pushed(make<kPlay>(), SLIDE_RIGHT);
        ZenScene* oldPlay = running();
        pushed(make<kPause>(), SLIDE_BOTTOM);
        c.back();
        settle();
        ASSERT_NE(running(), oldPlay);
        EXPECT_STREQ(running()->getSceneName(), "Page_play");
        EXPECT_EQ(text(), described("Page_level > Page_play"));
        // Equal to the two named levels: the old play page has left the director too and is not
        // buried under the new one.
        EXPECT_EQ(director().sceneStack().size(), 2u);
        EXPECT_EQ(count(kPlay, "destroyed"), 1);  // the old play page, not kept below
        EXPECT_EQ(count(kPause, "destroyed"), 1);
        // Ending the engine empties the named stack, so the next case can launch its first page as
        // a root.
        driver_.reset();
        driver_.emplace();
    }
}

TEST_F(SceneStack, RecreateShowsAFreshInstanceOfTheLevel) {
    ZenScene* main = launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_RIGHT);
    __zen_pop_scene_to_root_and_recreate(nullptr, 0);
    settle();
    // One build by the launch and one by the recreate, even though the covered instance was still
    // held by the stack.
    EXPECT_EQ(built[kMain], 2);
    EXPECT_NE(running(), main);
    EXPECT_STREQ(running()->getSceneName(), "Page_main");
    EXPECT_EQ(text(), described("Page_main"));

    // The level's own flag asks for the same.
    pushed(make<kLevel>(), SLIDE_RIGHT);
    ZenScene* level = running();
    pushed(make<kStore>(), SLIDE_RIGHT);
    // Set on the covered page, not on the one being popped: the level that would be shown again
    // decides whether it is rebuilt.
    level->needReCreateWhenPop(true);
    // Page_level has been built more than once by now, so the check is on the increase and not on
    // a total.
    const int levelsBuilt = built[kLevel];
    __zen_pop_scene(nullptr, 0);
    settle();
    EXPECT_EQ(built[kLevel], levelsBuilt + 1);
    EXPECT_NE(running(), level);
    EXPECT_EQ(text(), described("Page_main > Page_level"));
}

// ----- the back key -----

TEST_F(SceneStack, TheBackKeyOnARootSceneWithoutARegistrationDoesNothing) {
    ZenScene* main = launch(&make<kMain>);
    // With one level there is nothing to pop, and without a registration there is no page to open.
    driver().backKey();
    settle();
    EXPECT_EQ(running(), main);
    EXPECT_EQ(text(), described("Page_main"));
}

TEST_F(SceneStack, TheBackKeyWithTwoLevelsPopsWithTheMirroredSlide) {
    ZenScene* main = launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_BOTTOM);
    // Filled with arbitrary values so that the checks after the key can tell a reset from values
    // that were empty all along.
    g_last_scene_created_file = "x.cpp";
    g_last_scene_created_fileline = 7;
    driver().backKey();
    // Both are cleared inside the key handling, before a frame is stepped.
    EXPECT_EQ(g_last_scene_created_file, nullptr);
    EXPECT_EQ(g_last_scene_created_fileline, 0);
    auto* slide = dynamic_cast<trellis::SlideInTransition*>(nextTransition());
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->side(), trellis::SlideSide::Top);
    driver().backKey();  // mid-slide: the page is not on the running scene
    settle();
    EXPECT_EQ(running(), main);
    // Two key presses made one pop: the second, during the slide, neither changed the names nor
    // raised a second change.
    EXPECT_EQ(text(), described("Page_main"));
}

TEST_F(SceneStack, TheBackKeyOnARegisteredRootOpensItsBackToScene) {
    ZenScene* help = launch(&make<kHelp>);
    // A null from-scene makes the registration global, so it holds whichever page was shown
    // before.
    zen_reg_back_to_scene(help->getSceneLayer(), &make<kMain>, SLIDE_RIGHT, nullptr);
    EXPECT_TRUE(help->isNeedBackToNewSceneWhenBackKey());
    EXPECT_TRUE(help->isGlobalBackTo());
    driver().backKey();
    auto* slide = dynamic_cast<trellis::SlideInTransition*>(nextTransition());
    ASSERT_NE(slide, nullptr);
    // The registered side is used as given, not mirrored as on a pop.
    EXPECT_EQ(slide->side(), trellis::SlideSide::Right);
    // The registration names neither a duration nor a margin; this path supplies 0.5 and 8, which
    // reads back as a half margin of 4.
    EXPECT_FLOAT_EQ(slide->duration(), 0.5f);
    EXPECT_FLOAT_EQ(halfMarginOf(slide), 4.f);
    settle();
    EXPECT_STREQ(running()->getSceneName(), "Page_main");
    // The new page took the place of the root instead of going on top of it, so Page_help is gone
    // from the names.
    EXPECT_EQ(text(), described("Page_main"));
}

TEST_F(SceneStack, ABackToRegistrationWithAFromSceneHoldsOnlyWhenEnteredFromIt) {
    launch(&make<kLevel>);
    // Built while Page_level is running, which is what counts as the page it was entered from. It
    // need not be pushed for that.
    ZenScene* store = make<kStore>();
    zen_reg_back_to_scene(store->getSceneLayer(), &make<kMain>, SLIDE_LEFT, "Page_play");
    EXPECT_FALSE(store->isNeedBackToNewSceneWhenBackKey());  // entered from Page_level
    // The registration for Page_play did not match and so was not kept, which leaves room for this
    // one.
    zen_reg_back_to_scene(store->getSceneLayer(), &make<kMain>, SLIDE_LEFT, "Page_level");
    EXPECT_TRUE(store->isNeedBackToNewSceneWhenBackKey());
    EXPECT_FALSE(store->isGlobalBackTo());
    EXPECT_EQ(store->getBackSceneCloneArray(), SLIDE_LEFT);
    // Never overwritten once tied to a from-scene, not even by a global one.
    zen_reg_back_to_scene(store->getSceneLayer(), &make<kHelp>, SLIDE_TOP, "");
    EXPECT_EQ(store->getBackSceneCloneSelector(), &make<kMain>);
    // A global registration gives way to a later one.
    ZenScene* play = make<kPlay>();
    zen_reg_back_to_scene(play->getSceneLayer(), &make<kHelp>, SLIDE_TOP, nullptr);
    // Tied to the page it was entered from, so it replaces both the factory and the side of the
    // global one.
    zen_reg_back_to_scene(play->getSceneLayer(), &make<kMain>, SLIDE_BOTTOM, "Page_level");
    EXPECT_EQ(play->getBackSceneCloneSelector(), &make<kMain>);
    EXPECT_EQ(play->getBackSceneCloneArray(), SLIDE_BOTTOM);
}

// ----- queries -----

TEST_F(SceneStack, FindingALevelsLayerAndWhereAPopCanGo) {
    ZenScene* main = launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_RIGHT);
    ZenScene* level = running();
    EXPECT_EQ(__zen_find_scene_in_statck("Page_main"), main->getSceneLayer());
    // Found even though the entry on top holds no instance, so a search for the top must get the
    // layer from elsewhere.
    EXPECT_EQ(__zen_find_scene_in_statck("Page_level"), level->getSceneLayer());
    EXPECT_EQ(__zen_find_scene_in_statck("Page_play"), nullptr);
    EXPECT_TRUE(__zen_can_pop_to("Page_main"));
    // A level can be found and still not be a place to pop to: the top has a layer but no way down
    // to itself.
    EXPECT_FALSE(__zen_can_pop_to("Page_level"));
    EXPECT_FALSE(__zen_can_pop_to("Page_play"));
}

TEST_F(SceneStack, TheChildTaggedForRemovalGoesWhenASlideStarts) {
    ZenScene* main = launch(&make<kMain>);
    main->addChild(trellis::Node::create(), 0, ZenTransitionSlideInR::kRemovedChildTag);
    // A child with another tag, to show that the removal goes by tag and does not clear the scene.
    main->addChild(trellis::Node::create(), 0, 77);
    zen_push_scene_from_right(make<kLevel>(), kD, kM);
    // No frame has been stepped since the push, so the child goes when the transition is made, not
    // when it starts to draw.
    EXPECT_EQ(main->findChildByTag(ZenTransitionSlideInR::kRemovedChildTag), nullptr);
    EXPECT_NE(main->findChildByTag(77), nullptr);
}

TEST_F(SceneStack, ARunningSceneThatIsNotAZenSceneKeepsItsTaggedChild) {
    trellis::Scene* plain = trellis::Scene::create();
    plain->addChild(trellis::Node::create(), 0, ZenTransitionSlideInR::kRemovedChildTag);
    director().runWithScene(plain);
    driver().stepFrame();
    // Makes the transition directly, because a push would be refused with a plain scene running.
    // The transition must cope with such a scene and leave its children alone.
    ASSERT_NE(ZenTransitionSlideInR::create(kD, make<kLevel>(), kM), nullptr);
    EXPECT_NE(plain->findChildByTag(ZenTransitionSlideInR::kRemovedChildTag), nullptr);
}

// ----- teardown -----

TEST_F(SceneStack, EndingTheEngineWithThreeLevelsStopsTheCoveredScenesWhileTheyLive) {
    launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_RIGHT);
    pushed(make<kPlay>(), SLIDE_RIGHT);
    // Leaves just the events of the teardown for the checks below.
    pages::events.clear();
    director().end();
    // The teardown runs in this step, and false tells that the loop is over.
    EXPECT_FALSE(driver().stepFrame());
    // Each covered instance is stopped by the exit hook, and only then let go.
    for (const char* name : {kMain, kLevel}) {
        const auto& e = events[name];
        ASSERT_FALSE(e.empty()) << name;
        EXPECT_EQ(e.back(), "destroyed") << name;
        ASSERT_GE(e.size(), 3u) << name;
        // Read from the end of the list: the last three events must be exit, cleanup, destroyed in
        // that order. A page destroyed without the first two would still have been active when it
        // was let go.
        EXPECT_EQ(e[e.size() - 3], "exit") << name;
        EXPECT_EQ(e[e.size() - 2], "cleanup") << name;
    }
    // The running page is not held by the named stack, so it is checked just for being destroyed,
    // and once.
    EXPECT_EQ(count(kPlay, "destroyed"), 1);
    EXPECT_TRUE(__zen_scene_stack().empty());
    EXPECT_TRUE(zen_get_scene_stack_name_array().empty());
}

TEST_F(SceneStack, ANewEngineStartsWithAnEmptyStack) {
    launch(&make<kMain>);
    pushed(make<kLevel>(), SLIDE_RIGHT);
    // Ends the engine with two levels still recorded, then starts another in the same process,
    // where the stack would otherwise carry over.
    driver_.reset();
    driver_.emplace();
    EXPECT_TRUE(__zen_scene_stack().empty());
    launch(&make<kPlay>);
    EXPECT_EQ(text(), described("Page_play"));
}

}  // namespace

#include "layout/zen_layout.h"

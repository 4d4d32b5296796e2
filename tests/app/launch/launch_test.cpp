// The application object's launch, background and foreground, the page factories, and the
// title and help pages, on the headless driver with the generated resources.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/AppDelegate.h"
#include "app/PageData.h"
#include "bridge/headless_bridge.h"
#include "headless/headless_driver.h"
#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "pages/Page_Initin.h"
#include "pages/Page_Life.h"
#include "pages/Page_Pause.h"
#include "pages/Page_calculation.h"
#include "pages/Page_help.h"
#include "pages/Page_level.h"
#include "pages/Page_main.h"
#include "pages/Page_store.h"
#include "pages/Page_unlock.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "services/zen_services.h"
#include "support/loopback_http_server.h"
#include "support/scratch_folder.h"
#include "support/zen_hooks.h"
#include "support/zen_init.h"
#include "trellis/core/director.h"
#include "trellis/core/scheduler.h"
#include "trellis/core/transition.h"
#include "trellis/services/audio_engine.h"
#include "trellis/services/base64.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/http_client.h"
#include "trellis/services/message_box.h"
#include "trellis/services/settings_store.h"

namespace pomaria::testing {
namespace {

using trellis::Vec2;

// Gives each test its own driver, bridge, scratch folder and local server. Nothing is launched by
// the fixture itself: a test calls launch() when it wants a running application, which leaves the
// factory and configuration tests free to work without one.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& files = trellis::FileUtils::shared();
        files.setResourceRoot(
            trellis::FileUtils::resourceRootFromEnvironment(POMARIA_RESOURCE_DIR));
        // TearDown still runs after a skip, with driver_ and the other pointers empty, which is
        // why it tests driver_ before pumping.
        if (!files.fileExists("main.plist")) GTEST_SKIP() << "no generated resources (main.plist)";
        files.setWritablePath(folder_.path().string());
        // The writable path is set first and any store left open by an earlier test is closed
        // after it, so the next use opens one in this test's folder.
        trellis::SettingsStore::closeShared();
        // Every request gets status 200 and an empty body. The variable set below points the start
        // report at this server, so the tests need no outside network and can count what arrived.
        server_ = std::make_unique<TestServer>([](const ReceivedRequest&) {
            return Reply{200, ""};
        });
        ::setenv("POMARIA_REPORT_URL", server_->url().c_str(), 1);
        zen_set_config_callback(nullptr);  // a previous test's application object registered it
        zen_config_reset();
        driver_ = std::make_unique<host::HeadlessDriver>();
        bridge_ = std::make_unique<host::HeadlessBridge>();
        ZenAdmobNative::init(bridge_.get());
        trellis::headlessMessageBox().setEcho(false);
        trellis::headlessMessageBox().clear();
        // The music is stopped before the recorder is cleared, so an event left by the stop is not
        // taken for one of the test's own.
        trellis::recordingAudioEngine().stopBackgroundMusic();
        trellis::recordingAudioEngine().clear();
    }

    // Requests are finished first, while the driver can still step frames and the server can still
    // answer. ZenAdmobNative is shut down before the bridge goes because it was given a plain
    // pointer to it.
    void TearDown() override {
        if (driver_) pumpUntilIdle();
        ZenAdmobNative::shutdown();
        bridge_.reset();
        driver_.reset();
        server_.reset();
        trellis::SettingsStore::closeShared();
        ::unsetenv("POMARIA_REPORT_URL");
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test body would
    // carry on after a failed launch.
    void launch() {
        ASSERT_TRUE(driver_->launch(std::make_unique<AppDelegate>()));
        driver_->stepFrame();
    }

    // Steps frames until no HTTP request is pending (a real-time guard against a hang).
    void pumpUntilIdle() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The wait also ends when stepFrame returns false. The 1 ms sleep gives the server real
        // time to answer between frames.
        while (trellis::HttpClient::shared().pendingCount() > 0 &&
               std::chrono::steady_clock::now() < until && driver_->stepFrame())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Gives null while a transition runs, since the running scene is then the transition and not a
    // ZenScene.
    ZenScene* running() const { return dynamic_cast<ZenScene*>(driver_->runningScene()); }
    // The layer of the running scene as page class P, or null when another page is showing or a
    // slide is still under way. Tests therefore advance past a slide before they ask for the new
    // page.
    template <class P>
    P* page() const {
        ZenScene* scene = running();
        return scene ? dynamic_cast<P*>(scene->getSceneLayer()) : nullptr;
    }
    std::string storedRecord() {
        return trellis::SettingsStore::shared().getString(PageData::kStoreKey, "");
    }
    // Taps the centre of a button's picture.
    void press(ZenMenu* button) {
        ASSERT_NE(button, nullptr);
        trellis::Node* item = button->getMenuItemSprite();
        // The centre is worked out in the picture's own space and then converted, so the tap lands
        // correctly wherever the button has been moved or scrolled to.
        trellis::Size s = item->contentSize();
        driver_->tap(item->convertToWorldSpace({s.width * 0.5f, s.height * 0.5f}));
    }
    // Checks that a slide from the right towards name runs, then lets it finish.
    void expectSlideFromRightTo(const char* name) {
        // Must be called straight after the press that starts the slide; once the slide has ended
        // this cast gives null and the check fails.
        auto* slide = dynamic_cast<trellis::SlideInTransition*>(driver_->runningScene());
        ASSERT_NE(slide, nullptr) << "no slide is running";
        EXPECT_EQ(slide->side(), trellis::SlideSide::Right);
        auto* in = dynamic_cast<ZenScene*>(slide->inScene());
        ASSERT_NE(in, nullptr);
        EXPECT_STREQ(in->getSceneName(), name);
        // The first step has to land inside the slide and the second beyond its end, so the slide
        // must last more than 0.25 s and at most about 0.65 s. In between, x lies between 0 and
        // the design width of 768.
        driver_->advance(0.25);
        const float x = slide->inScene()->position().x;
        EXPECT_GT(x, 0.f);  // on its way in from the right
        EXPECT_LT(x, 768.f);
        driver_->advance(0.4);
        ASSERT_NE(running(), nullptr);
        EXPECT_STREQ(running()->getSceneName(), name);
        // A single name means the new page took the old one's place in the stack and was not
        // pushed on top of it.
        EXPECT_EQ(zen_get_scene_stack_name_array(), std::vector<std::string>{name});
    }

    ScratchFolder folder_{"pomaria-launch"};
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<host::HeadlessDriver> driver_;
    std::unique_ptr<host::HeadlessBridge> bridge_;
};

TEST_F(LaunchTest, RegistersTheSheetsInOrderAndShowsTheTitleAsTheOnlyStackEntry) {
    launch();
    std::vector<std::string> expected(AppDelegate::kSheets.begin(), AppDelegate::kSheets.end());
    // The whole list is compared, so a sheet that is missing, added or out of order fails here.
    EXPECT_EQ(zen_registered_plists(), expected);
    EXPECT_EQ(expected.front(), "main.plist");
    EXPECT_EQ(expected.back(), "particle.plist");
    EXPECT_STREQ(zen_get_plist_for_png("p1-03.png1"), "main.plist");
    EXPECT_STREQ(zen_get_plist_for_png("p5-01.png"), "play.plist");

    ASSERT_NE(running(), nullptr);
    EXPECT_STREQ(running()->getSceneName(), "Page_main");
    EXPECT_EQ(zen_get_scene_stack_name_array(), std::vector<std::string>{"Page_main"});
    // The framework's list of names and the director's own stack are separate records, so both are
    // checked for exactly one entry.
    EXPECT_EQ(driver_->director().sceneStack().size(), 1u);
    EXPECT_FALSE(page<Page_main>()->isBackKeyEnabled());
    EXPECT_EQ(driver_->director().renderer(), nullptr);
    EXPECT_EQ(driver_->director().designSize(), (trellis::Size{768.f, 1280.f}));
}

TEST_F(LaunchTest, AFreshStoreGetsTheResetRecordWrittenBack) {
    // Shows that the scratch store starts empty; otherwise the record found after the launch could
    // be an old one.
    ASSERT_EQ(storedRecord(), "");
    launch();
    std::vector<uint8_t> bytes;
    // The store keeps the binary record as base64 text, so it is decoded before its length is
    // compared.
    ASSERT_TRUE(trellis::decodeBase64(storedRecord(), bytes));
    EXPECT_EQ(bytes.size(), static_cast<size_t>(PageData::kRecordBytes));
    EXPECT_EQ(PageData::intField(PageData::kCoins), 1000);
    EXPECT_EQ(PageData::intField(PageData::kCurrentLevel), 1);
}

TEST_F(LaunchTest, AStoredRecordIsLoadedAndWrittenBack) {
    // A record of the reset defaults with 1234 coins and level 7 current, stored before launch.
    PageData::shareInstance()->reset();
    PageData::intField(PageData::kCoins) = 1234;
    PageData::intField(PageData::kCurrentLevel) = 7;
    PageData::save();
    const std::string stored = storedRecord();
    PageData::intField(PageData::kCoins) = 0;  // only a load brings the value back
    trellis::SettingsStore::shared().setString(PageData::kStoreKey, stored);
    trellis::SettingsStore::shared().flush();
    // A new engine run: the record singleton is let go with the old director.
    ZenAdmobNative::shutdown();
    driver_ = std::make_unique<host::HeadlessDriver>();
    ZenAdmobNative::init(bridge_.get());
    launch();
    EXPECT_EQ(PageData::intField(PageData::kCoins), 1234);
    EXPECT_EQ(PageData::intField(PageData::kCurrentLevel), 7);
    // The launch saves again after loading. Equal text means that load and save kept the whole
    // record, not just the two fields checked above.
    EXPECT_EQ(storedRecord(), stored);
}

TEST_F(LaunchTest, ZenInitRunsOnceWithOneSchedulerAndOneReport) {
    launch();
    ASSERT_TRUE(zen_init_has_run());
    trellis::Scheduler* scheduler = &driver_->director().scheduler();
    // The cast proves that the framework's own scheduler was installed. The pointer is kept
    // because a second initialisation would show up as a different scheduler object.
    EXPECT_NE(dynamic_cast<MyScheduler*>(scheduler), nullptr);
    zen_init();
    Page_help::zen_clone();  // every page build calls it again
    EXPECT_EQ(&driver_->director().scheduler(), scheduler);
    // The report is sent in the background, so pending requests are finished before counting; a
    // repeated report could otherwise arrive unnoticed.
    pumpUntilIdle();
    EXPECT_EQ(server_->received().size(), 1u);
}

TEST_F(LaunchTest, TheConfigurationCallbackRunsOnceWhoeverAsksFirst) {
    ASSERT_FALSE(zen_config_callback_done());
    // Only the object is constructed and nothing is launched, which shows that the constructor
    // alone is enough to register the callback.
    AppDelegate app;  // registers the callback
    call_zen_callback();
    EXPECT_TRUE(zen_config_callback_done());
    EXPECT_EQ(zen_get_share_game_name(), "Pomaria");
    // The changed name acts as a marker: if the callback ran again, it would put "Pomaria" back.
    zen_set_share_url_android("Other", "https://example.org/other");
    call_zen_callback();  // a second call does not run it again
    EXPECT_EQ(zen_get_share_game_name(), "Other");
}

TEST_F(LaunchTest, BackgroundWithoutMusicTouchesNoMusicAndForegroundResumes) {
    launch();
    auto& audio = trellis::recordingAudioEngine();
    // Drops the sounds of the launch, so the lists below hold only what the change to background
    // or foreground caused.
    audio.clear();
    driver_->enterBackground();
    EXPECT_FALSE(driver_->director().isAnimating());
    EXPECT_TRUE(audio.events().empty());
    driver_->enterForeground();
    EXPECT_TRUE(driver_->director().isAnimating());
    // The resume call is expected even though no music was playing, whereas going to the
    // background made no audio call at all.
    EXPECT_EQ(audio.events(),
              (std::vector<trellis::AudioEvent>{{trellis::AudioCall::ResumeMusic, "", false}}));
}

TEST_F(LaunchTest, BackgroundPausesPlayingMusic) {
    launch();
    auto& audio = trellis::recordingAudioEngine();
    audio.playBackgroundMusic("candy_land3.wav", true);
    // Removes the play event just recorded, leaving the pause as the only one expected.
    audio.clear();
    driver_->enterBackground();
    EXPECT_EQ(audio.events(),
              (std::vector<trellis::AudioEvent>{{trellis::AudioCall::PauseMusic, "", false}}));
    EXPECT_FALSE(audio.isBackgroundMusicPlaying());
    driver_->enterForeground();
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
}

TEST_F(LaunchTest, TheLogoAndButtonsArriveAtTheirDesignPositionsAfterSevenTenths) {
    launch();
    Page_main* title = page<Page_main>();
    ASSERT_NE(title, nullptr);
    struct Start {
        int tag;
        const char* frame;
        bool fromTop, fromRight;
    };
    // The two flags give the side a picture comes from: top, right, or left when both are false.
    // Only the share button starts on the right.
    const Start starts[] = {{Page_main::kTagLogo, "p1-02.png1", true, false},
                            {Page_main::kTagStart, "p1-03.png1", false, false},
                            {Page_main::kTagShare, "p1-04.png1", false, true},
                            {Page_main::kTagMore, "p1-05.png1", false, false}};
    for (const Start& s : starts) {
        trellis::Node* node = title->findChildByTag(s.tag);
        ASSERT_NE(node, nullptr) << s.frame;
        const Vec2 target = zen_pos(zen_point_of(s.frame));
        const Vec2 at = node->position();
        // Each picture travels along one axis, so the other coordinate must already equal the
        // target on the first frame.
        if (s.fromTop) {
            EXPECT_FLOAT_EQ(at.x, target.x) << s.frame;
            EXPECT_GT(at.y, target.y) << s.frame;
        } else {
            EXPECT_FLOAT_EQ(at.y, target.y) << s.frame;
            EXPECT_TRUE(s.fromRight ? at.x > target.x : at.x < target.x) << s.frame;
        }
    }
    EXPECT_NE(title->findChildByTag(Page_main::kTagBackground), nullptr);
    driver_->advance(Page_main::kArrivalSeconds);
    for (const Start& s : starts) {
        const Vec2 target = zen_pos(zen_point_of(s.frame));
        const Vec2 at = title->findChildByTag(s.tag)->position();
        // The arrival is the sum of many frame steps, so a hundredth of a unit is allowed for
        // rounding.
        EXPECT_NEAR(at.x, target.x, 0.01f) << s.frame;
        EXPECT_NEAR(at.y, target.y, 0.01f) << s.frame;
    }
}

TEST_F(LaunchTest, StartOpensTheMapSlidingInFromTheRight) {
    launch();
    // The buttons are still travelling until this time has passed, so the press waits for them to
    // arrive.
    driver_->advance(Page_main::kArrivalSeconds);
    press(static_cast<ZenMenu*>(page<Page_main>()->findChildByTag(Page_main::kTagStart)));
    expectSlideFromRightTo("Page_level");
}

TEST_F(LaunchTest, TheHelpPageShowsTheTopOfAVerticalColumnAndReturnsToTheMap) {
    launch();
    driver_->advance(Page_main::kArrivalSeconds);
    press(static_cast<ZenMenu*>(page<Page_main>()->findChildByTag(Page_main::kTagStart)));
    // Takes the slide to its end; during it page<Page_level>() would be null and the next line
    // would crash.
    driver_->advance(0.7);
    press(static_cast<ZenMenu*>(page<Page_level>()->findChildByTag(Page_level::kTagHelp)));
    expectSlideFromRightTo("Page_help");

    ZenScrollView* view = page<Page_help>()->scrollView();
    ASSERT_NE(view, nullptr);
    const trellis::Size area = zen_pos_size();
    EXPECT_EQ(view->getDirection(), ZenScrollViewDirectionVertical);
    EXPECT_EQ(view->getViewSize(), area);
    EXPECT_EQ(view->getContentSize(), (trellis::Size{area.width, Page_help::kColumnHeight}));
    EXPECT_EQ(view->position(), zen_pos_origin());
    // Offset 0 shows the bottom of the column, so the top needs a negative offset: a view 1280
    // high on a column of 3000 would give -1720.
    const Vec2 top{0.f, zen_pos_height() - Page_help::kColumnHeight};
    EXPECT_EQ(view->getContentOffset(), top);

    // A drag down and to the side moves the column only vertically.
    const Vec2 mid = zen_pos_origin() + Vec2{area.width * 0.5f, area.height * 0.3f};
    driver_->drag(mid, mid + Vec2{150.f, -200.f}, 10);
    // A second of frames lets the column come to rest after the finger lifts, before its offset is
    // read.
    driver_->advance(1.0);
    EXPECT_FLOAT_EQ(view->getContentOffset().x, 0.f);
    // Dragging upwards from the top moves the column up, so its offset must end above the starting
    // value.
    driver_->drag(mid, mid + Vec2{0.f, 300.f}, 10);
    driver_->advance(1.0);
    EXPECT_GT(view->getContentOffset().y, top.y);
    EXPECT_FLOAT_EQ(view->getContentOffset().x, 0.f);

    ZenMenu* back = nullptr;
    // The button is found by its type among the column's children; if there were several, the last
    // would be kept.
    for (trellis::Node* child : view->getContainer()->children())
        if (auto* button = dynamic_cast<ZenMenu*>(child)) back = button;
    ASSERT_NE(back, nullptr);
    view->setContentOffset({0.f, 0.f}, false);  // the bottom of the column, with the button
    press(back);
    expectSlideFromRightTo("Page_level");
}

TEST_F(LaunchTest, TheMapOpensLevelOnesIntroOnceItIsLit) {
    launch();
    driver_->advance(Page_main::kArrivalSeconds);
    press(static_cast<ZenMenu*>(page<Page_main>()->findChildByTag(Page_main::kTagStart)));
    driver_->advance(0.7);
    driver_->advance(2.1);  // the opening of level 1: the marker's walk, then its light
    Page_level* map = page<Page_level>();
    ASSERT_NE(map, nullptr);
    map->mapView()->setContentOffset({-180.f, 0.f}, false);  // level 1 on the screen
    press(map->levelButton(1));
    // Three frames are enough because the intro opens without a slide. If a transition were
    // running, the cast to ZenScene below would give null.
    driver_->stepFrames(3);
    auto* scene = dynamic_cast<ZenScene*>(driver_->runningScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->getSceneName(), "Page_Initin");
    EXPECT_EQ(PageData::intField(PageData::kCurrentLevel), 1);
}

// Every page class builds its scene under its own name, back key off; the first page built on
// an empty stack becomes its root entry and later ones do not.
using Factory = ZenScene* (*)();
// Holds both ways to build a page as plain function pointers, so one loop can put every page
// through the same checks.
struct FactoryCase {
    const char* name;
    Factory scene1;
    Factory clone;
};

TEST_F(LaunchTest, EveryPageFactoryBuildsItsNamedSceneWithTheBackKeyOff) {
    const FactoryCase cases[] = {
        {"Page_main", &Page_main::__scene1, &Page_main::zen_clone},
        {"Page_help", &Page_help::__scene1, &Page_help::zen_clone},
        {"Page_level", &Page_level::__scene1, &Page_level::zen_clone},
        {"Page_Initin", &Page_Initin::__scene1, &Page_Initin::zen_clone},
        {"Page_play", &Page_play::__scene1, &Page_play::zen_clone},
        {"Page_Pause", &Page_Pause::__scene1, &Page_Pause::zen_clone},
        {"Page_calculation", &Page_calculation::__scene1, &Page_calculation::zen_clone},
        {"Page_Life", &Page_Life::__scene1, &Page_Life::zen_clone},
        {"Page_store", &Page_store::__scene1, &Page_store::zen_clone},
        {"Page_unlock", &Page_unlock::__scene1, &Page_unlock::zen_clone},
    };
    // No launch takes place in this test, so the sheets that the pages draw from are registered by
    // hand.
    for (const char* sheet : AppDelegate::kSheets) zen_reg_plist(sheet, -1, -1);
    PageData::save();
    // An entry left by an earlier test would keep Page_main from becoming the root and spoil the
    // last check.
    ASSERT_TRUE(__zen_scene_stack().empty());
    for (const FactoryCase& c : cases) {
        for (Factory f : {c.scene1, c.clone}) {
            ZenScene* scene = f();
            ASSERT_NE(scene, nullptr) << c.name;
            EXPECT_STREQ(scene->getSceneName(), c.name);
            ASSERT_NE(scene->getSceneLayer(), nullptr) << c.name;
            EXPECT_EQ(scene->getSceneLayer()->parent(), scene) << c.name;
            EXPECT_FALSE(scene->getSceneLayer()->isBackKeyEnabled()) << c.name;
            // Cloning builds one more scene each time, so the 10 pages make 40 scenes in all, and
            // the stack must still hold a single name at the end.
            EXPECT_STREQ(scene->cloneScene()->getSceneName(), c.name);
        }
    }
    // Only the very first scene made the root entry.
    EXPECT_EQ(zen_get_scene_stack_name_array(), std::vector<std::string>{"Page_main"});
}

TEST_F(LaunchTest, TheLaunchFormsStoreTheSiteAndBuildTheirPage) {
    for (const char* sheet : AppDelegate::kSheets) zen_reg_plist(sheet, -1, -1);
    PageData::save();
    struct LaunchCase {
        const char* name;
        ZenScene* (*scene2)(const char*, int);
    };
    const LaunchCase cases[] = {{"Page_level", &Page_level::__scene2},
                                {"Page_calculation", &Page_calculation::__scene2},
                                {"Page_Life", &Page_Life::__scene2}};
    int line = 10;
    for (const LaunchCase& c : cases) {
        // Each page gets its own line number, 11, 12 and 13, so a value left over from the page
        // before cannot pass the check.
        ZenScene* scene = c.scene2("here.cpp", ++line);
        ASSERT_NE(scene, nullptr) << c.name;
        EXPECT_STREQ(scene->getSceneName(), c.name);
        EXPECT_STREQ(g_last_scene_created_file, "here.cpp");
        EXPECT_EQ(g_last_scene_created_fileline, line);
    }
    // Without a launch in this test, initialisation must have been reached through the code that
    // builds the pages.
    EXPECT_TRUE(zen_init_has_run());
}

}  // namespace
}  // namespace pomaria::testing

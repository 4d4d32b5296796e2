// The state object in process: message boxes since the previous state, texts quoted as JSON,
// and the play page's absence.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <filesystem>

#include "headless/headless_driver.h"
#include "json_value.h"
#include "layout/zen_plist.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScrollView.h"
#include "script/script_runner.h"
#include "script/script_state.h"
#include "trellis/core/layer.h"
#include "trellis/core/scene.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/message_box.h"

namespace pomaria::testing {
namespace {

// The answers a runner wrote into a temporary file, one line each.
std::vector<std::string> linesOf(std::FILE* f) {
    // A line longer than 65535 bytes would come back as two entries, since fgets fills at most the
    // buffer less its final zero. A blank line stays in the result as an empty string, so sizes
    // count every line the runner ended.
    std::vector<std::string> lines;
    std::rewind(f);
    char buffer[1 << 16];
    while (std::fgets(buffer, sizeof buffer, f)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The order of the calls is the test: one box comes before the runner exists and two after it. The
// first state must hold just the later two, and the second state, with no box in between, an empty
// list.
TEST(ScriptState, BoxesAreReportedOnceEachByTheNextState) {
    host::HeadlessDriver driver;
    trellis::headlessMessageBox().setEcho(false);
    trellis::showMessageBox("", "shown before the run");
    std::FILE* answers = std::tmpfile();
    ASSERT_NE(answers, nullptr);
    host::ScriptRunner runner(driver, answers, "");
    trellis::showMessageBox("", "not Props!");
    trellis::showMessageBox("标题", "line \"one\"\nline two");
    EXPECT_EQ(runner.runLine("state"), host::ScriptOutcome::Answered);
    EXPECT_EQ(runner.runLine("state"), host::ScriptOutcome::Answered);
    EXPECT_EQ(runner.runLine("# not a command"), host::ScriptOutcome::Skipped);
    EXPECT_EQ(runner.runLine("nonsense"), host::ScriptOutcome::Failed);
    EXPECT_EQ(runner.runLine("quit"), host::ScriptOutcome::Quit);
    auto lines = linesOf(answers);
    std::fclose(answers);
    // Five commands leave four lines because the skipped one writes nothing. The error is
    // therefore lines[2] and the answer to quit lines[3].
    ASSERT_EQ(lines.size(), 4u);
    JsonValue first, second;
    ASSERT_TRUE(JsonReader::parse(lines[0], first)) << lines[0];
    ASSERT_TRUE(JsonReader::parse(lines[1], second)) << lines[1];
    ASSERT_EQ(first["boxes"].size(), 2u);
    EXPECT_EQ(first["boxes"][0].text, "not Props!");
    EXPECT_EQ(first["boxes"][1].text, "line \"one\"\nline two");
    EXPECT_EQ(second["boxes"].size(), 0u);
    EXPECT_TRUE(first["running"].isNull()) << "no scene runs";
    EXPECT_TRUE(first["play"].isNull());
    EXPECT_EQ(lines[2], "error: unknown command nonsense");
    EXPECT_EQ(lines[3], "ok");
}

TEST(ScriptState, TextsAreQuotedAsJson) {
    EXPECT_EQ(host::json_quote("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
    EXPECT_EQ(host::json_quote("中文"), "\"中文\"");
}

// A page with one button far down a vertical scroll view; it counts its presses.
class ScrollPage : public trellis::Layer {
public:
    void pressed(ZenMenu*) { ++presses; }
    int presses = 0;
};

// The view shows 400 of 3000 units and the button sits at 2500, so a tap works only after
// scrolling. To bring its centre into the window the offset must lie between -2500 and -2100,
// which the last check tests loosely as below -2000.
TEST(ScriptPress, ScrollsAButtonIntoTheViewsWindowBeforeTappingIt) {
    auto& files = trellis::FileUtils::shared();
    files.setResourceRoot(trellis::FileUtils::resourceRootFromEnvironment(POMARIA_RESOURCE_DIR));
    if (!files.fileExists("main.plist")) GTEST_SKIP() << "no generated resources (main.plist)";
    host::HeadlessDriver driver;
    zen_reg_plist("main.plist", -1, -1);
    auto* page = trellis::makeAutoreleased<ScrollPage>();
    ZenScrollView* view = ZenScrollView::create({600.f, 400.f});
    view->setDirection(ZenScrollViewDirectionVertical);
    view->setContentSize({600.f, 3000.f});
    view->setPosition(84.f, 400.f);
    page->addChild(view);
    menu_new_selector(__FILE__, __LINE__, "pressed", &ScrollPage::pressed);
    ZenMenu* button = ZenMenu::create(nullptr, "p34-04.png", page, &ScrollPage::pressed);
    button->setPosition(300.f, 2500.f);  // far above the window
    button->setTag(7);
    view->addChild(button);
    trellis::Scene* scene = trellis::Scene::create();
    scene->addChild(page);
    driver.director().runWithScene(scene);
    driver.stepFrame();

    std::FILE* answers = std::tmpfile();
    ASSERT_NE(answers, nullptr);
    host::ScriptRunner runner(driver, answers, "");
    // The same button is pressed twice, first found by its tag and then by its picture. The second
    // press starts with the view already scrolled, so a count of 2 covers both the hidden and the
    // visible case.
    EXPECT_EQ(runner.runLine("press #7"), host::ScriptOutcome::Answered);
    EXPECT_EQ(runner.runLine("press p34-04.png"), host::ScriptOutcome::Answered);
    std::fclose(answers);
    EXPECT_EQ(page->presses, 2);
    EXPECT_FLOAT_EQ(view->getContentOffset().x, 0.f) << "a vertical view scrolls vertically";
    EXPECT_LT(view->getContentOffset().y, -2000.f);
}

}  // namespace
}  // namespace pomaria::testing

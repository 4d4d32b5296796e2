// The registry over the game's 19 generated sheets and the frame names its pages use.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "headless/headless_driver.h"
#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "sheet_fixture.h"
#include "trellis/formats/geometry_text.h"
#include "trellis/services/message_box.h"
#include "trellis/services/plist.h"

// The asset generator's tests keep the list of names the pages use; these two settings are
// only read by helpers this program does not call.
#ifndef POMARIA_LAYOUT_FILE
#define POMARIA_LAYOUT_FILE ""
#endif
#ifndef POMARIA_ASSET_FONT_DIR
#define POMARIA_ASSET_FONT_DIR ""
#endif
#include "tools/assetgen/test_support.h"

namespace {

using pomaria::host::HeadlessDriver;

class GameSheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(POMARIA_RESOURCE_DIR) + "/main.plist"))
            GTEST_SKIP() << "no generated resources in " << POMARIA_RESOURCE_DIR;
        layout_test::clearFrameCaches();
        layout_test::freshTimeOfDay(driver_);
        trellis::headlessMessageBox().clear();
        // As at launch, in launch order.
        for (const std::string& sheet : assetgen_test::gameSheets())
            zen_reg_plist(sheet.c_str(), -1, -1);
    }
    void TearDown() override { layout_test::clearFrameCaches(); }

    // Which of the game's sheets list each frame name, read straight from the files.
    static std::map<std::string, std::vector<std::string>> sheetsListing() {
        std::map<std::string, std::vector<std::string>> listing;
        for (const std::string& sheet : assetgen_test::gameSheets()) {
            trellis::PlistValue root =
                trellis::loadPlistFile(std::string(POMARIA_RESOURCE_DIR) + "/" + sheet);
            if (const trellis::PlistDict* frames = root["frames"].dict())
                for (const trellis::PlistEntry& e : *frames) listing[e.key].push_back(sheet);
        }
        return listing;
    }

    HeadlessDriver driver_;
    layout_test::ScopedResourceRoot root_{POMARIA_RESOURCE_DIR};
};

TEST_F(GameSheetsTest, EveryPageFrameNameResolvesToExactlyOneRegisteredSheet) {
    EXPECT_TRUE(trellis::headlessMessageBox().records().empty());
    const auto listing = sheetsListing();
    for (const std::string& name : assetgen_test::gameFrameNames()) {
        SCOPED_TRACE(name);
        auto it = listing.find(name);
        ASSERT_NE(it, listing.end());
        ASSERT_EQ(it->second.size(), 1u);
        const std::string design = name + "1";
        ASSERT_NE(zen_get_plist_for_png(name.c_str()), nullptr);
        EXPECT_EQ(zen_get_plist_for_png(name.c_str()), it->second[0]);
        ASSERT_NE(zen_get_plist_for_png(design.c_str()), nullptr);
        EXPECT_EQ(zen_get_plist_for_png(design.c_str()), it->second[0]);
    }
}

TEST_F(GameSheetsTest, OnlyTheFramesOwnSheetIsLoadedWhenItIsFirstUsed) {
    std::map<std::string, std::vector<std::string>> namesOfSheet;
    for (const std::string& name : assetgen_test::gameFrameNames())
        if (const char* sheet = zen_get_plist_for_png(name.c_str()))
            namesOfSheet[sheet].push_back(name);
    ASSERT_GE(namesOfSheet.size(), 18u);
    ZenPositionsOfPlist* positions = ZenPositionsOfPlist::shareZenPositionsOfPlist();
    trellis::SpriteFrameCache& cache = trellis::SpriteFrameCache::shared();

    for (const auto& [sheet, names] : namesOfSheet) {
        SCOPED_TRACE(sheet);
        layout_test::clearFrameCaches();
        const std::string first = names.front() + "1";
        EXPECT_EQ(cache.spriteFrameByName(first, true), nullptr);

        ASSERT_TRUE(zen_add_plist_for_png(first.c_str()));

        EXPECT_EQ(positions->loadedPlists(), std::set<std::string>{sheet});
        for (const std::string& other : assetgen_test::gameSheets())
            EXPECT_EQ(cache.isSheetLoaded(other), other == sheet) << other;
        for (const std::string& name : names) {
            EXPECT_NE(cache.spriteFrameByName(name, true), nullptr) << name;
            EXPECT_NE(cache.spriteFrameByName(name + "1", true), nullptr) << name;
        }
    }
}

TEST_F(GameSheetsTest, DesignFrameStandsWhereItsSheetSays) {
    // The sheet's own record of p10-02.png, read independently: centre of the untrimmed size
    // plus the trim offset.
    trellis::PlistValue root = trellis::loadPlistFile(std::string(POMARIA_RESOURCE_DIR) + "/" +
                                                      zen_get_plist_for_png("p10-02.png1"));
    const trellis::PlistValue& entry = root["frames"]["p10-02.png"];
    trellis::Vec2 offset;
    trellis::Size source;
    ASSERT_TRUE(trellis::parsePointText(entry["offset"].asString(), offset));
    ASSERT_TRUE(trellis::parseSizeText(entry["sourceSize"].asString(), source));
    const trellis::Vec2 expected(source.width * 0.5f + offset.x, source.height * 0.5f + offset.y);
    // The layout description draws its centre at (684, 842) on the 768 x 1024 canvas.
    EXPECT_EQ(expected.x, 684.f);
    EXPECT_EQ(expected.y, 842.f);

    zen_add_plist(zen_get_plist_for_png("p10-02.png1"), -1, -1);

    trellis::Vec2 design = zen_point_of("p10-02.png1");
    EXPECT_EQ(design.x, expected.x);
    EXPECT_EQ(design.y, expected.y);
    // On a 720 x 1280 screen the canvas's content rectangle fills the visible area.
    trellis::Vec2 screen = zen_pos(design);
    EXPECT_FLOAT_EQ(screen.x, 684.f);
    EXPECT_FLOAT_EQ(screen.y, 842.f * 1.25f);
    EXPECT_EQ(
        zen_size_of("p10-02.png1").width,
        trellis::SpriteFrameCache::shared().spriteFrameByName("p10-02.png1")->rect().size.width);
}

}  // namespace

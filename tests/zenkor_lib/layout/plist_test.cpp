// The sprite-sheet registry and design positions, on small sheets written by the tests.
#include <gtest/gtest.h>

#include <string>

#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "sheet_fixture.h"
#include "support/log_capture.h"
#include "trellis/core/director.h"
#include "trellis/core/node.h"
#include "trellis/nodes/sprite.h"
#include "trellis/services/message_box.h"
#include "trellis/services/plist.h"

namespace {

using layout_test::format2Frame;
using layout_test::sheetText;
using layout_test::writePng;
using layout_test::writeText;
using pomaria::host::HeadlessDriver;

// Tests how sprite sheets reach the engine in two steps: registering a sheet maps its frame names
// to the sheet name, and adding a sheet loads its frames and records design positions. Each test
// writes small sheet files into a folder of its own, calls the zen_ functions by name, then reads
// the results back through positions, frame caches and recorded message boxes. A frame answers to
// two names: the plain one stands for the untrimmed picture, and the one with "1" appended for the
// trimmed rectangle. The registry outlives a test while loaded sheets are cleared around each one,
// so tests use frame names of their own.
std::string format0Frame(const std::string& name, int originalWidth) {
    return "<key>" + name +
           "</key><dict><key>x</key><real>2</real><key>y</key><real>4</real>"
           "<key>width</key><real>10</real><key>height</key><real>20</real>"
           "<key>offsetX</key><real>100</real><key>offsetY</key><real>-200</real>"
           "<key>originalWidth</key><integer>" +
           std::to_string(originalWidth) +
           "</integer><key>originalHeight</key><integer>1024</integer></dict>";
}

// The registered sheet of a frame name, or "" when there is none.
std::string sheetOf(const std::string& frameName) {
    // An unknown name comes back as a null pointer, which std::string must not be built from; it
    // becomes "" here.
    const char* sheet = zen_get_plist_for_png(frameName.c_str());
    return sheet ? sheet : "";
}

// Gives each test empty caches, an empty message-box record and a resource root that holds only
// its own files. Clearing on both sides keeps frames left by other tests out of this one, and this
// one's out of later tests.
class ZenPlistTest : public ::testing::Test {
protected:
    void SetUp() override {
        layout_test::clearFrameCaches();
        // Must come before a test can raise a box: the throttle goes by the time of day, and a box
        // dropped by it would break the counts taken from boxes().
        layout_test::freshTimeOfDay(driver_);
        trellis::headlessMessageBox().clear();
        // The echo setting is shared by the whole process, so TearDown switches it back on.
        trellis::headlessMessageBox().setEcho(false);
        writePng(folder_.file("t.png"), 64, 64);
    }
    void TearDown() override {
        layout_test::clearFrameCaches();
        trellis::headlessMessageBox().setEcho(true);
    }
    // Writes a sheet called name whose frames share the texture t.png.
    void sheet(const std::string& name, const std::string& frames, int format = 2) {
        writeText(folder_.file(name), sheetText(frames, format, "t.png"));
    }
    // Hands out the live record, not a snapshot, so a test can call it again after each step and
    // see boxes added since.
    const std::vector<trellis::MessageBoxRecord>& boxes() const {
        return trellis::headlessMessageBox().records();
    }

    // The order of these members matters. root_ is built from folder_'s path, and destruction runs
    // backwards: the earlier resource root is restored first, then the folder is deleted, and the
    // driver goes last.
    HeadlessDriver driver_;
    layout_test::TempFolder folder_{"zen-plist-test"};
    layout_test::ScopedResourceRoot root_{folder_.file("")};
};

TEST_F(ZenPlistTest, Format0PositionsUseTheUntrimmedCentreAndTheOffset) {
    // The two frames differ only in the sign of originalWidth; equal results below show that the
    // sign is dropped.
    sheet("f0.plist", format0Frame("f0-a.png", 720) + format0Frame("f0-b.png", -720), 0);
    zen_reg_plist("f0.plist", -1, -1);
    zen_add_plist("f0.plist", -1, -1);

    for (const char* name : {"f0-a.png", "f0-b.png"}) {
        SCOPED_TRACE(name);
        const std::string design = std::string(name) + "1";
        // The plain name gives the centre of the untrimmed picture: 720 / 2 = 360 and 1024 / 2 =
        // 512. The "1" name adds the offset (100, -200), which gives 460 and 312.
        EXPECT_EQ(zen_point_of(name).x, 360.f);
        EXPECT_EQ(zen_point_of(name).y, 512.f);
        EXPECT_EQ(zen_point_of(design.c_str()).x, 460.f);
        EXPECT_EQ(zen_point_of(design.c_str()).y, 312.f);
        EXPECT_EQ(zen_size_of(design.c_str()).width, 10.f);
        EXPECT_EQ(zen_size_of(design.c_str()).height, 20.f);
        trellis::SpriteFrame* frame =
            trellis::SpriteFrameCache::shared().spriteFrameByName(design, true);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->rect().origin.x, 2.f);
        EXPECT_EQ(frame->rect().origin.y, 4.f);
        // The "1" frame has no offset and its original size is the trimmed width, because the
        // design position already includes the offset; keeping it in the frame too would count it
        // twice.
        EXPECT_EQ(frame->offset().x, 0.f);
        EXPECT_EQ(frame->originalSize().width, 10.f);
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ZenPlistTest, Format2DesignFrameIsTheTrimmedRectangleAtItsDesignPosition) {
    sheet("f2.plist", format2Frame("f2-a.png", "{{8,6},{30,20}}", "{-40,25}", "{768,1024}"));
    zen_reg_plist("f2.plist", -1, -1);
    EXPECT_EQ(zen_point_of("f2-a.png1").x, 0.f);  // registered, not loaded: unknown
    EXPECT_EQ(zen_point_of("f2-a.png1").y, 0.f);

    // The sheet name comes from the registration above. Without it the lookup would give null, and
    // adding a null sheet loads nothing.
    zen_add_plist(zen_get_plist_for_png("f2-a.png1"), -1, -1);

    // Centre of the untrimmed picture plus the trim offset: 768 / 2 - 40 = 344 and 1024 / 2 + 25 =
    // 537. The rectangle's place in the texture, (8, 6), plays no part.
    EXPECT_EQ(zen_point_of("f2-a.png1").x, 344.f);
    EXPECT_EQ(zen_point_of("f2-a.png1").y, 537.f);
    EXPECT_EQ(zen_size_of("f2-a.png").width, 768.f);
    EXPECT_EQ(zen_size_of("f2-a.png1").width, 30.f);
    trellis::Sprite* sprite = trellis::Sprite::createWithSpriteFrameName("f2-a.png1");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->contentSize().width, 30.f);
    EXPECT_EQ(sprite->contentSize().height, 20.f);
}

TEST_F(ZenPlistTest, RegistryMapsBothNamesAndRefusesASharedName) {
    // The registry lasts as long as the process: names of their own for each run of this test.
    static int run = 0;
    const std::string p = "reg" + std::to_string(++run) + "-";
    auto frame = [](const std::string& name) {
        return format2Frame(name, "{{0,0},{4,4}}", "{0,0}", "{4,4}");
    };
    sheet(p + "a.plist", frame(p + "a.png"));
    sheet(p + "1.plist", frame(p + "1.png"));
    // The clashing name sits between two new ones, so the test can tell what is kept before the
    // clash from what is skipped after it. Frames are taken in the order of the file: b is
    // registered although a would sort before it.
    sheet(p + "2.plist", frame(p + "b.png") + frame(p + "a.png") + frame(p + "late.png"));
    sheet(p + "3.plist", frame(p + "c.png"));

    zen_reg_plist((p + "a.plist").c_str(), -1, -1);
    zen_reg_plist((p + "a.plist").c_str(), -1, -1);  // again: silent
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(sheetOf(p + "a.png"), p + "a.plist");
    EXPECT_EQ(sheetOf(p + "a.png1"), p + "a.plist");
    EXPECT_EQ(sheetOf(p + "none.png"), "");
    EXPECT_EQ(zen_get_plist_for_png(nullptr), nullptr);

    // Sheet 2 of the series holds a.png too: the message, and nothing after the clash is
    // registered, neither the rest of that sheet nor the next sheet of the series.
    zen_reg_plist((p + "%d.plist").c_str(), 1, 3);

    ASSERT_EQ(boxes().size(), 1u);
    // "调用zen_reg_plist()时，出现了大问题, plist=" + sheet + ", png=" + name + "已存在于" + sheet
    EXPECT_EQ(boxes()[0].text,
              "\xe8\xb0\x83\xe7\x94\xa8zen_reg_plist()\xe6\x97\xb6\xef\xbc\x8c\xe5\x87\xba\xe7"
              "\x8e\xb0\xe4\xba\x86\xe5\xa4\xa7\xe9\x97\xae\xe9\xa2\x98, plist=" +
                  p + "2.plist, png=" + p +
                  "a.png\xe5\xb7\xb2\xe5\xad\x98\xe5\x9c\xa8\xe4\xba\x8e" + p + "a.plist");
    // What was registered before the clash stays, under both names, and the disputed a.png keeps
    // its first sheet.
    EXPECT_EQ(sheetOf(p + "1.png"), p + "1.plist");
    EXPECT_EQ(sheetOf(p + "b.png1"), p + "2.plist");
    EXPECT_EQ(sheetOf(p + "a.png"), p + "a.plist");
    EXPECT_EQ(sheetOf(p + "late.png"), "");
    EXPECT_EQ(sheetOf(p + "c.png"), "");
}

TEST_F(ZenPlistTest, SeriesLoadsEachNumberedSheetOrThePatternItself) {
    // Sheets 1 and 5 lie just outside the range loaded below, which shows that 2 and 4 are
    // inclusive bounds and that nothing beyond them is touched.
    for (int i = 1; i <= 5; ++i) {
        std::string n = std::to_string(i);
        sheet("s" + n + ".plist",
              format2Frame("s-" + n + ".png", "{{0,0},{4,4}}", "{1,1}", "{8,8}"));
    }
    writeText(folder_.file("s%d.plist"),
              sheetText(format2Frame("s-raw.png", "{{0,0},{4,4}}", "{0,0}", "{8,8}"), 2, "t.png"));
    ZenPositionsOfPlist* positions = ZenPositionsOfPlist::shareZenPositionsOfPlist();

    zen_add_plist("s%d.plist", 2, 4);
    EXPECT_EQ(positions->loadedPlists(),
              (std::set<std::string>{"s2.plist", "s3.plist", "s4.plist"}));

    // With -1 as the last number there is no series: the pattern is taken literally as a file
    // name, even though the first number is 2. The count rises from three to four, so no numbered
    // sheet was loaded with it.
    zen_plist_add("s%d.plist", 2, -1);
    EXPECT_TRUE(positions->isPlistLoaded("s%d.plist"));
    EXPECT_EQ(positions->loadedPlists().size(), 4u);

    // A null or empty name is ignored, with or without a range, and leaves the loaded set as it
    // was.
    zen_add_plist(nullptr, -1, -1);
    zen_add_plist("", 1, 5);
    EXPECT_EQ(positions->loadedPlists().size(), 4u);
}

TEST_F(ZenPlistTest, ASeriesPatternMustHoldOneIntegerConversion) {
    sheet("p1.plist", format2Frame("p-1.png", "{{0,0},{4,4}}", "{0,0}", "{4,4}"));
    pomaria::testing::LogCapture log;
    // One int is all a series has to format, so these must be refused: a string conversion, two
    // conversions, none at all, a length modifier that asks for a long, and %n, which writes
    // through a pointer.
    for (const char* bad : {"p%s.plist", "p%d%d.plist", "p.plist", "p%ld.plist", "p%n.plist"}) {
        SCOPED_TRACE(bad);
        zen_add_plist(bad, 1, 1);
        zen_reg_plist(bad, 1, 1);
    }
    // Empty even though p1.plist exists and is what a valid pattern would have reached.
    EXPECT_TRUE(ZenPositionsOfPlist::shareZenPositionsOfPlist()->loadedPlists().empty());
    EXPECT_TRUE(log.has("\"p%ld.plist\" needs exactly one integer conversion"));
    // Flags and a width are allowed as long as the single conversion takes an int: "%01d" with 1
    // gives "1", hence p1.plist.
    zen_add_plist("p%01d.plist", 1, 1);
    EXPECT_TRUE(ZenPositionsOfPlist::shareZenPositionsOfPlist()->isPlistLoaded("p1.plist"));
}

TEST_F(ZenPlistTest, MissingTextureLeavesTheSheetUnloadedAndItsNamesUnknown) {
    writeText(
        folder_.file("nt.plist"),
        sheetText(format2Frame("nt-a.png", "{{0,0},{4,4}}", "{3,3}", "{8,8}"), 2, "none.png"));
    zen_reg_plist("nt.plist", -1, -1);
    zen_add_plist("nt.plist", -1, -1);
    EXPECT_FALSE(ZenPositionsOfPlist::shareZenPositionsOfPlist()->isPlistLoaded("nt.plist"));
    // A loaded sheet would give 8 / 2 + 3 = 7; zero means that no position was recorded when the
    // texture failed.
    EXPECT_EQ(zen_point_of("nt-a.png1").x, 0.f);
    // Two different reasons for false: the first name has a registered sheet that cannot load, the
    // second belongs to no sheet at all.
    EXPECT_FALSE(zen_add_plist_for_png("nt-a.png1"));
    EXPECT_FALSE(zen_add_plist_for_png("nobody.png1"));
}

TEST_F(ZenPlistTest, TextureNameDefaultsToTheSheetWithPng) {
    writePng(folder_.file("dflt.png"), 16, 16);
    writeText(folder_.file("dflt.plist"),
              sheetText(format2Frame("d-a.png", "{{0,0},{4,4}}", "{0,0}", "{8,8}"), 2, ""));
    zen_add_plist("dflt.plist", -1, -1);
    trellis::SpriteFrame* frame =
        trellis::SpriteFrameCache::shared().spriteFrameByName("d-a.png1", true);
    ASSERT_NE(frame, nullptr);
    // The width tells the pictures apart: dflt.png is 16 wide, while the fixture's t.png is 64.
    EXPECT_EQ(frame->texture()->width(), 16);
}

TEST_F(ZenPlistTest, AToBPlacesFrameBRelativeToNodeA) {
    sheet("ab.plist", format2Frame("ab-a.png", "{{0,0},{4,4}}", "{-334,-462}", "{768,1024}") +
                          format2Frame("ab-b.png", "{{0,0},{4,4}}", "{-304,-492}", "{768,1024}"));
    zen_add_plist("ab.plist", -1, -1);
    // Frame a lies at (384 - 334, 512 - 462) = (50, 50) and frame b at (384 - 304, 512 - 492) =
    // (80, 20), so b is 30 to the right of a and 30 below it.
    ASSERT_EQ(zen_point_of("ab-a.png1").x, 50.f);
    ASSERT_EQ(zen_point_of("ab-b.png1").y, 20.f);
    trellis::Node* a = trellis::Node::create();
    a->setPosition(100.f, 100.f);

    // The step from a to b is added to where the node really is: (100 + 30, 100 - 30) = (130, 70).
    // With a null second node the point is only returned; with a node it is also set on it.
    trellis::Vec2 p = zen_a_to_b("ab-a.png1", a, "ab-b.png1", nullptr);
    EXPECT_EQ(p.x, 130.f);
    EXPECT_EQ(p.y, 70.f);
    EXPECT_EQ(a->position().x, 100.f);

    trellis::Node* b = trellis::Node::create();
    zen_a_to_b("ab-a.png1", a, "ab-b.png1", b);
    EXPECT_EQ(b->position().x, 130.f);
    EXPECT_EQ(b->position().y, 70.f);
}

TEST_F(ZenPlistTest, UnusedFramesAreDroppedAndTheSheetReloadsOnNextUse) {
    sheet("u.plist", format2Frame("u-a.png", "{{0,0},{4,4}}", "{2,2}", "{8,8}") +
                         format2Frame("u-b.png", "{{4,0},{4,4}}", "{2,2}", "{8,8}"));
    zen_reg_plist("u.plist", -1, -1);
    ASSERT_TRUE(zen_add_plist_for_png("u-a.png1"));
    driver_.stepFrame();  // the frames' creation references drain
    trellis::RefPtr<trellis::Sprite> shown(trellis::Sprite::createWithSpriteFrameName("u-a.png1"));
    // Drains the sprite's own creation reference, which leaves shown as its only owner. Otherwise
    // clearing shown further down would not free the sprite, and its frame would still count as
    // used.
    driver_.stepFrame();

    zen_plist_remove_unused_png1();

    ZenPositionsOfPlist* positions = ZenPositionsOfPlist::shareZenPositionsOfPlist();
    trellis::SpriteFrameCache& cache = trellis::SpriteFrameCache::shared();
    // Losing some of its frames is enough for the sheet to count as not loaded; that is what lets
    // the next request read it again.
    EXPECT_FALSE(positions->isPlistLoaded("u.plist"));
    EXPECT_NE(cache.spriteFrameByName("u-a.png1", true), nullptr);  // a sprite shows it
    EXPECT_EQ(cache.spriteFrameByName("u-b.png1", true), nullptr);
    EXPECT_EQ(cache.spriteFrameByName("u-b.png", true), nullptr);
    EXPECT_EQ(positions->frameOf("u-b.png1"), nullptr);
    // 8 / 2 + 2 = 6, still known although the frame is gone.
    EXPECT_EQ(zen_point_of("u-b.png1").x, 6.f);  // positions stay

    shown = nullptr;
    zen_plist_remove_unused_png1();
    EXPECT_EQ(cache.spriteFrameByName("u-a.png1", true), nullptr);

    // Asking for one frame brings back the whole sheet, including u-a.png1, which was dropped in
    // the second pass.
    ASSERT_TRUE(zen_add_plist_for_png("u-b.png1"));
    EXPECT_NE(cache.spriteFrameByName("u-a.png1", true), nullptr);
    EXPECT_NE(cache.spriteFrameByName("u-b.png", true), nullptr);
    EXPECT_NE(positions->frameOf("u-b.png1"), nullptr);
}

TEST_F(ZenPlistTest, OneNameFromTwoSheetsEndsTheEngine) {
    sheet("d1.plist", format2Frame("dup.png", "{{0,0},{4,4}}", "{0,0}", "{4,4}"));
    sheet("d2.plist", format2Frame("dup.png", "{{0,0},{4,4}}", "{0,0}", "{4,4}"));
    // Neither sheet is registered, so the clash is found while loading, apart from the registry's
    // own check. In the message, plist1 is the sheet being loaded and plist2 the one that had the
    // name first.
    zen_add_plist("d1.plist", -1, -1);
    zen_add_plist("d2.plist", -1, -1);

    ASSERT_EQ(boxes().size(), 1u);
    // "ERROR：■■■■相同SpriteName，不同的plist。sprite1 dup.png, plist1 d2.plist, plist2 d1.plist"
    EXPECT_EQ(boxes()[0].text,
              "ERROR\xef\xbc\x9a\xe2\x96\xa0\xe2\x96\xa0\xe2\x96\xa0\xe2\x96\xa0\xe7\x9b\xb8\xe5"
              "\x90\x8cSpriteName\xef\xbc\x8c\xe4\xb8\x8d\xe5\x90\x8c\xe7\x9a\x84plist\xe3\x80\x82"
              "sprite1 dup.png, plist1 d2.plist, plist2 d1.plist");
    // The end is only requested, so the test carries on in the same process.
    EXPECT_TRUE(driver_.director().isEndRequested());
}

TEST_F(ZenPlistTest, WithTheCheckOffOneNameMayComeFromTwoSheets) {
    sheet("e1.plist", format2Frame("edup.png", "{{0,0},{4,4}}", "{0,0}", "{4,4}"));
    sheet("e2.plist", format2Frame("edup.png", "{{0,0},{4,4}}", "{1,1}", "{4,4}"));
    zen_disable_FrameNameToPlist_check();
    zen_add_plist("e1.plist", -1, -1);
    zen_add_plist("e2.plist", -1, -1);
    // The check is a process-wide switch. It goes back on before the expectations, so that later
    // tests do not run without it.
    ZenPositionsOfPlist::setFrameNameToPlistCheck(true);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(driver_.director().isEndRequested());
    EXPECT_EQ(zen_point_of("edup.png1").x, 3.f);
}

TEST_F(ZenPlistTest, Format3IsRefusedAndAnUnknownFormatAsserts) {
    // The sheet is built in memory with an empty frame list, so the format number alone decides
    // the outcome.
    trellis::PlistDict metadata;
    metadata.set("format", trellis::PlistValue(7));
    trellis::PlistDict top;
    top.set("frames", trellis::PlistValue(trellis::PlistDict()));
    top.set("metadata", trellis::PlistValue(metadata));
    ZenPositionsOfPlist* positions = ZenPositionsOfPlist::shareZenPositionsOfPlist();
    positions->addPng1s("seven.plist", trellis::PlistValue(top), nullptr);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Assert error");
    EXPECT_EQ(boxes()[0].text, "zenkor_lib/Classes/zenkor function:addPng1s line:2023");
    // The unknown format has to be tried first: it leaves the engine running, while format 3
    // requests the end, after which this expectation could no longer hold.
    EXPECT_FALSE(driver_.director().isEndRequested());

    // Moves time on so that the throttle does not drop the second box for following the first too
    // closely.
    driver_.clock().advance(1.0);
    metadata.set("format", trellis::PlistValue(3));
    top.set("metadata", trellis::PlistValue(metadata));
    positions->addPng1s("three.plist", trellis::PlistValue(top), nullptr);
    ASSERT_EQ(boxes().size(), 2u);
    // "■■■■ 不支持 plist 格式 format==3, three.plist■■■■"
    EXPECT_EQ(boxes()[1].text,
              "\xe2\x96\xa0\xe2\x96\xa0\xe2\x96\xa0\xe2\x96\xa0 \xe4\xb8\x8d\xe6\x94\xaf\xe6\x8c"
              "\x81 plist \xe6\xa0\xbc\xe5\xbc\x8f format==3, three.plist\xe2\x96\xa0\xe2\x96\xa0"
              "\xe2\x96\xa0\xe2\x96\xa0");
    EXPECT_TRUE(driver_.director().isEndRequested());
}

}  // namespace

/*
 * Checks the reading of sprite sheet property lists in formats 0 to 3, and the text parser for
 * points, sizes and rectangles beneath it. Real sheets are compared with a table and then damaged
 * field by field, while XML fragments given to sheetFrom() cover faults, defaults and naming. Two
 * levels of failure are kept apart: a fault of the sheet gives no result, whereas a bad frame is
 * left out with a log line and the others survive. Whatever the format, a frame record holds the
 * upright size of its picture and a flag for rotation.
 */
#include "trellis/formats/sprite_sheet.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "trellis/base/log.h"
#include "trellis/formats/geometry_text.h"
#include "trellis/services/plist.h"

namespace trellis {
namespace {

namespace fs = std::filesystem;

class SpriteSheetTest : public ::testing::Test {
protected:
    // A sheet from the inside of a top-level <dict>.
    std::optional<SpriteSheetData> sheetFrom(const std::string& body,
                                             std::string_view path = "sheets/test.plist") {
        // path names no real file here. It shows up in log messages and supplies the texture name
        // when the sheet gives none.
        std::string error;
        PlistValue root =
            parsePlist("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                           body + "</dict></plist>",
                       &error);
        EXPECT_FALSE(root.isNull()) << error;
        return parseSpriteSheet(root, path);
    }

    pomaria::testing::LogCapture log_;
};

fs::path sheetDir() {
    return fs::path(POMARIA_SAMPLES_DIR) / "sheet";
}

struct SampleCase {
    const char* file;
    int format;
    size_t frames;
    size_t rotated;
    const char* texture;
    Size textureSize;
    // One frame, as the file writes it (rectangles with the picture's upright size).
    const char* name;
    Rect rect;
    bool isRotated;
    // Runs from the centre of the untrimmed picture to that of the trimmed one, with y upwards. In
    // explosion_01.png the trimmed part starts at 57, 48 and measures 18 x 24, so its centre is
    // 66, 60; the centre of the 128 x 128 picture is 64, 64, which gives 2, 4. The table holds
    // offset and colorRect separately, and in the fmt3_rotated_generic row they do not agree this
    // way.
    Vec2 offset;
    Size original;
    Rect colorRect;
    const char* alias;  // one alias of that frame, or null
};

// Expected values were read off the files with another property-list reader.
const SampleCase kSamples[] = {
    {"fmt0_negative_height.plist",
     0,
     14,
     0,
     "fmt0_negative_height.png",
     {512, 256},
     "dancer_dance_gray_14.png",
     {331, 111, 51, 106},
     false,
     {0, -2.5f},
     {85, 121},
     {},
     nullptr},
    {"fmt0_no_metadata.plist",
     0,
     3,
     0,
     "fmt0_no_metadata.png",
     {256, 128},
     "dancers_sister2.png",
     {1, 1, 53, 126},
     false,
     {-0.5f, -2},
     {56, 138},
     {},
     nullptr},
    {"fmt1_spaced_strings.plist",
     1,
     14,
     0,
     "fmt1_spaced_strings.png",
     {512, 256},
     "dancer_dance_14.png",
     {342, 113, 51, 106},
     false,
     {0, -2.5f},
     {85, 121},
     {17, 10, 51, 106},
     nullptr},
    {"fmt2_rotated_duplicate_frames.plist",
     2,
     10,
     6,
     "TexturePacker-PNG.png",
     {1024, 2048},
     "100x200-2.png",
     {4, 1612, 400, 800},
     true,
     {0, 0},
     {400, 800},
     {0, 0, 400, 800},
     nullptr},
    {"fmt2_rotated_heavy_trim.plist",
     2,
     35,
     14,
     "explosion.png",
     {512, 512},
     "explosion_01.png",
     {158, 348, 18, 24},
     true,
     {2, 4},
     {128, 128},
     {57, 48, 18, 24},
     nullptr},
    {"fmt2_rotated_npot.plist",
     2,
     44,
     27,
     "BattlefieldUI.png",
     {1005, 1016},
     "UI-1.png",
     {965, 2, 147, 37},
     true,
     {2, -1},
     {153, 41},
     {5, 3, 147, 37},
     nullptr},
    {"fmt2_rotated_size_only_color_rect.plist",
     2,
     14,
     6,
     "fmt2_rotated_size_only_color_rect.png",
     {512, 512},
     "dancer_dance_01.png",
     {2, 125, 85, 121},
     true,
     {0, 0},
     {85, 121},
     {0, 0, 85, 121},
     nullptr},
    {"fmt3_aliases.plist",
     3,
     14,
     0,
     "fmt3_aliases.png",
     {512, 256},
     "dancer_dance_14.png",
     {342, 113, 51, 106},
     false,
     {0, -2.5f},
     {85, 121},
     {},
     "dance_14"},
    {"fmt3_floats_metadata_first.plist",
     3,
     6,
     0,
     "Zwoptex.png",
     {2048, 2048},
     "made-with-zwoptex",
     {808, 1412, 228, 228},
     false,
     {0, 0},
     {228, 228},
     {0, 0, 228, 228},
     nullptr},
    {"fmt3_rotated_generic.plist",
     3,
     14,
     6,
     "fmt3_rotated_generic.png",
     {512, 512},
     "dancer_dance_generic_01.png",
     {2, 125, 85, 121},
     true,
     {0, 0},
     {85, 121},
     {17, 7, 51, 109},
     nullptr},
    {"fmt3_unindented.plist",
     3,
     5,
     0,
     "BeaconSheet.png",
     {512, 512},
     "Beacon-5.png",
     {0, 0, 137, 137},
     false,
     {59, 59},
     {256, 256},
     {},
     nullptr},
};

TEST_F(SpriteSheetTest, EverySampleLoadsWithTheValuesItWrites) {
    if (!fs::is_directory(sheetDir())) GTEST_SKIP() << "sample folder absent: " << sheetDir();
    for (const auto& c : kSamples) {
        SCOPED_TRACE(c.file);
        const std::string path = (sheetDir() / c.file).string();
        auto sheet = loadSpriteSheetFile(path);
        ASSERT_TRUE(sheet.has_value());
        EXPECT_EQ(sheet->format, c.format);
        EXPECT_EQ(sheet->frames.size(), c.frames);
        size_t rotated = 0;
        for (const auto& f : sheet->frames) rotated += f.rotated;
        EXPECT_EQ(rotated, c.rotated);
        EXPECT_EQ(sheet->textureFileName, c.texture);
        // The texture name is joined to the folder of the sheet, not to the working directory.
        EXPECT_EQ(spriteSheetTexturePath(*sheet, path), (sheetDir() / c.texture).string());
        EXPECT_EQ(sheet->textureSize, c.textureSize);

        const SpriteSheetFrame* f = sheet->find(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->textureRect, c.rect);
        EXPECT_EQ(f->rotated, c.isRotated);
        EXPECT_EQ(f->offset, c.offset);
        EXPECT_EQ(f->originalSize, c.original);
        EXPECT_EQ(f->colorRect, c.colorRect);
        if (c.alias) {
            // Compares addresses: an alias has to lead to the very same record, not to a copy.
            EXPECT_EQ(sheet->find(c.alias), f);
        }
    }
    // Checked once after the loop, so all samples together must load without a single log line,
    // the negated heights of fmt0_negative_height.plist included.
    EXPECT_TRUE(log_.lines.empty());
}

// Whatever the format's convention for rotated frames, every frame's stored area (the
// upright size turned when rotated) must lie inside the texture.
TEST_F(SpriteSheetTest, EverySampleFrameLiesInsideItsTexture) {
    if (!fs::is_directory(sheetDir())) GTEST_SKIP() << "sample folder absent: " << sheetDir();
    for (const auto& c : kSamples) {
        auto sheet = loadSpriteSheetFile((sheetDir() / c.file).string());
        ASSERT_TRUE(sheet);
        for (const auto& f : sheet->frames) {
            SCOPED_TRACE(std::string(c.file) + " " + f.name);
            // The record's size is upright, so it must be turned back to find the area used in the
            // texture. UI-1.png at 965, 2 measures 147 x 37 and is stored as 37 x 147: 965 + 37 =
            // 1002 stays within the width of 1005, while 965 + 147 = 1112 would not.
            const Size stored = f.rotated
                                    ? Size(f.textureRect.size.height, f.textureRect.size.width)
                                    : f.textureRect.size;
            EXPECT_GE(f.textureRect.minX(), 0.f);
            EXPECT_GE(f.textureRect.minY(), 0.f);
            EXPECT_LE(f.textureRect.origin.x + stored.width, sheet->textureSize.width);
            EXPECT_LE(f.textureRect.origin.y + stored.height, sheet->textureSize.height);
            // The trimmed picture never outgrows the untrimmed one.
            EXPECT_LE(f.textureRect.size.width, f.originalSize.width + 1);
            EXPECT_LE(f.textureRect.size.height, f.originalSize.height + 1);
        }
    }
}

TEST_F(SpriteSheetTest, SampleOddities) {
    if (!fs::is_directory(sheetDir())) GTEST_SKIP() << "sample folder absent: " << sheetDir();
    // Frames that share one rectangle (aliases written as duplicates) are all kept.
    auto dup = loadSpriteSheetFile((sheetDir() / "fmt2_rotated_duplicate_frames.plist").string());
    ASSERT_TRUE(dup);
    // The table expects ten frames in this file, but they have only five different corners, so
    // merging frames by rectangle would lose half of them.
    std::set<std::pair<float, float>> origins;
    for (const auto& f : dup->frames) origins.insert({f.textureRect.minX(), f.textureRect.minY()});
    EXPECT_EQ(origins.size(), 5u);

    // Frames keep the file's order, whatever the keys' order inside the entries.
    auto aliases = loadSpriteSheetFile((sheetDir() / "fmt3_aliases.plist").string());
    ASSERT_TRUE(aliases);
    EXPECT_EQ(aliases->frames.front().name, "dancer_dance_01.png");
    EXPECT_EQ(aliases->frames.back().name, "dancer_dance_14.png");
    // find() takes aliases as well as names and returns a pointer into frames; an unknown name
    // gives null.
    EXPECT_EQ(aliases->find("dance_01"), &aliases->frames.front());
    EXPECT_EQ(aliases->find("dance_99"), nullptr);

    // Every untrimmed height of this file is written negated.
    auto negative = loadSpriteSheetFile((sheetDir() / "fmt0_negative_height.plist").string());
    ASSERT_TRUE(negative);
    // The loader has to drop the sign, so a height written as -121 comes out as 121.
    for (const auto& f : negative->frames) EXPECT_EQ(f.originalSize.height, 121.f) << f.name;
}

// Each value of each frame replaced in turn by values of the wrong kind: the sheet still
// loads, only that frame may be lost, and nothing crashes.
TEST_F(SpriteSheetTest, WrongKindsOfValueInRealSheets) {
    if (!fs::is_directory(sheetDir())) GTEST_SKIP() << "sample folder absent: " << sheetDir();
    // The fourth value is a well-formed rectangle with negative extents, so a check of the text's
    // shape alone does not catch it.
    const PlistValue wrong[] = {PlistValue(int64_t{-7}),
                                PlistValue(1e30),
                                PlistValue("{{"),
                                PlistValue("{{1,2},{-3,-4}}"),
                                PlistValue(PlistValue::Array{}),
                                PlistValue(PlistDict()),
                                PlistValue(true)};
    for (const char* file : {"fmt0_no_metadata.plist", "fmt1_spaced_strings.plist",
                             "fmt2_rotated_npot.plist", "fmt3_aliases.plist"}) {
        SCOPED_TRACE(file);
        const PlistValue original = loadPlistFile((sheetDir() / file).string());
        ASSERT_TRUE(original.isDict());
        const size_t frames = original["frames"].size();
        // Only the first frame of the sheet is damaged. Its neighbours stay intact, which is why
        // at most one frame may go missing below.
        const std::string name = original["frames"].dict()->entries().front().key;
        for (const PlistEntry& field : *original["frames"].dict()->entries().front().value.dict()) {
            for (const PlistValue& w : wrong) {
                PlistValue damaged = original;
                // Walks from the top down to the field: frames, the frame's name, then the key.
                // The find() results are used without a null check because the same keys were just
                // read from original.
                damaged.dict()->find("frames")->dict()->find(name)->dict()->set(field.key, w);
                auto sheet = parseSpriteSheet(damaged, file);
                ASSERT_TRUE(sheet) << field.key;
                EXPECT_GE(sheet->frames.size(), frames - 1) << field.key;
                for (const auto& f : sheet->frames) {
                    // A surviving frame must not carry a negative size, which -7 or the rectangle
                    // with negative extents could otherwise bring in.
                    EXPECT_GE(f.textureRect.size.width, 0.f);
                    EXPECT_GE(f.originalSize.height, 0.f);
                }
            }
        }
    }
}

TEST_F(SpriteSheetTest, SheetLevelFaultsGiveNothing) {
    // The empty frames dictionary is acceptable in itself, so in the format cases the format alone
    // causes the refusal. 4294967298 is 2^32 + 2: cut down to 32 bits it would become 2, a format
    // that is read, so the range must be checked on the full number, and the message must show it
    // in full.
    struct Case {
        const char* name;
        std::string body;
        const char* logFragment;
    } cases[] = {
        {"no frames", "<key>metadata</key><dict><key>format</key><integer>2</integer></dict>",
         "frames"},
        {"frames not a dictionary", "<key>frames</key><array/>", "frames"},
        {"format 4",
         "<key>frames</key><dict/><key>metadata</key><dict><key>format</key>"
         "<integer>4</integer></dict>",
         "format 4"},
        {"format beyond an int",
         "<key>frames</key><dict/><key>metadata</key><dict><key>format</key>"
         "<integer>4294967298</integer></dict>",
         "format 4294967298"},
        {"format -1",
         "<key>frames</key><dict/><key>metadata</key><dict><key>format</key>"
         "<integer>-1</integer></dict>",
         "format -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.lines.clear();
        EXPECT_FALSE(sheetFrom(c.body));
        // One line per refused sheet, which has to name both the file and the cause. ASSERT,
        // because that line is read next.
        ASSERT_EQ(log_.lines.size(), 1u);
        EXPECT_NE(log_.lines[0].find("sheets/test.plist"), std::string::npos) << log_.lines[0];
        EXPECT_NE(log_.lines[0].find(c.logFragment), std::string::npos) << log_.lines[0];
    }
    log_.lines.clear();
    EXPECT_FALSE(loadSpriteSheetFile("/nonexistent/sheet.plist"));
    EXPECT_FALSE(log_.lines.empty());
}

// Goes after the frames entry inside the top-level dictionary. A sheet without this part is read
// as format 0, as tests below rely on.
std::string metadata(int format) {
    return "<key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
           "</integer></dict>";
}

TEST_F(SpriteSheetTest, BadFramesAreLeftOutAndNamed) {
    // The intact frame comes first in each case and shows that one bad entry does not cost the
    // sheet its other frames.
    const std::string good1 =
        "<key>good.png</key><dict><key>frame</key><string>{{1,2},{3,4}}</string></dict>";
    // An unreadable offset or source size loses the frame although its rectangle is good. The same
    // keys may be absent without harm, as FormatRulesForRotationAndDefaults shows.
    struct Case {
        const char* name;
        std::string entry;
        const char* logFragment;
    } cases[] = {
        {"not a dictionary", "<key>bad.png</key><string>x</string>", "dictionary"},
        {"no rectangle", "<key>bad.png</key><dict><key>offset</key><string>{0,0}</string></dict>",
         "\"frame\" is missing"},
        {"short rectangle",
         "<key>bad.png</key><dict><key>frame</key><string>{{1,2},{3}}</string></dict>",
         "\"frame\""},
        {"rectangle as a number",
         "<key>bad.png</key><dict><key>frame</key><integer>3</integer></dict>",
         "\"frame\" is not a string"},
        {"negative width",
         "<key>bad.png</key><dict><key>frame</key><string>{{1,2},{-3,4}}</string></dict>",
         "negative"},
        {"bad offset",
         "<key>bad.png</key><dict><key>frame</key><string>{{1,2},{3,4}}</string>"
         "<key>offset</key><string>{0;0}</string></dict>",
         "\"offset\""},
        {"bad source size",
         "<key>bad.png</key><dict><key>frame</key><string>{{1,2},{3,4}}</string>"
         "<key>sourceSize</key><string>85x121</string></dict>",
         "\"sourceSize\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.lines.clear();
        auto sheet =
            sheetFrom("<key>frames</key><dict>" + good1 + c.entry + "</dict>" + metadata(2));
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->frames.size(), 1u);
        EXPECT_EQ(sheet->frames[0].name, "good.png");
        ASSERT_EQ(log_.lines.size(), 1u);
        EXPECT_NE(log_.lines[0].find("bad.png"), std::string::npos) << log_.lines[0];
        EXPECT_NE(log_.lines[0].find(c.logFragment), std::string::npos) << log_.lines[0];
    }

    log_.lines.clear();
    // Without metadata this is format 0, which writes x, y, width and height as separate numbers.
    // With x missing the only frame is lost, and yet the sheet itself is returned, with no frames.
    auto f0 = sheetFrom(
        "<key>frames</key><dict><key>a.png</key><dict><key>y</key><integer>1</integer>"
        "<key>width</key><integer>2</integer><key>height</key><integer>3</integer>"
        "</dict></dict>");
    ASSERT_TRUE(f0);
    EXPECT_TRUE(f0->frames.empty());
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_NE(log_.lines[0].find("\"x\" is missing"), std::string::npos) << log_.lines[0];
}

TEST_F(SpriteSheetTest, FormatRulesForRotationAndDefaults) {
    const std::string entry =
        "<key>a.png</key><dict><key>frame</key><string>{{10,20},{30,40}}</string>"
        "<key>rotated</key><true/></dict>";
    // Format 1 has no rotation, whatever the entry says; format 2 honours it.
    auto f1 = sheetFrom("<key>frames</key><dict>" + entry + "</dict>" + metadata(1));
    auto f2 = sheetFrom("<key>frames</key><dict>" + entry + "</dict>" + metadata(2));
    ASSERT_TRUE(f1 && f2);
    // at() throws when the frame was dropped, which fails the test instead of reading past the
    // end; the lines after it can then use plain indexing.
    EXPECT_FALSE(f1->frames.at(0).rotated);
    EXPECT_TRUE(f2->frames.at(0).rotated);
    // Without offset and source size: untrimmed, centred.
    EXPECT_EQ(f2->frames[0].offset, Vec2());
    EXPECT_EQ(f2->frames[0].originalSize, Size(30, 40));
    // Format 2 already writes the upright size, so 30 x 40 stays as it is although the frame is
    // rotated. Format 3 below differs in just this.
    EXPECT_EQ(f2->frames[0].textureRect, Rect(10, 20, 30, 40));

    // Format 3 writes a rotated frame's stored area; the record holds the upright size.
    auto f3 = sheetFrom(
        "<key>frames</key><dict><key>b</key><dict><key>textureRect</key>"
        "<string>{{1,2},{40,30}}</string><key>textureRotated</key><true/>"
        "<key>aliases</key><array><string>b2</string><integer>7</integer><string></string></array>"
        "</dict></dict>" +
        metadata(3));
    ASSERT_TRUE(f3);
    // Width and height swap from 40 x 30 to 30 x 40, while the corner 1, 2 still belongs to the
    // area as stored in the texture.
    EXPECT_EQ(f3->frames.at(0).textureRect, Rect(1, 2, 30, 40));
    EXPECT_EQ(f3->frames[0].originalSize, Size(30, 40));
    // The integer among the aliases is skipped without costing the frame, and without a log line,
    // as the last check of this test requires.
    EXPECT_EQ(f3->frames[0].aliases, std::vector<std::string>{"b2"});

    // Format 0 numbers may be integers, reals or numeric strings.
    auto f0 = sheetFrom(
        "<key>frames</key><dict><key>c</key><dict><key>x</key><real>1.5</real><key>y</key>"
        "<string>2</string><key>width</key><integer>3</integer><key>height</key><integer>4</"
        "integer>"
        "<key>originalWidth</key><integer>-720</integer><key>originalHeight</key>"
        "<integer>1024</integer><key>offsetX</key><real>100</real><key>offsetY</key>"
        "<real>-200</real></dict></dict>");
    ASSERT_TRUE(f0);
    EXPECT_EQ(f0->format, 0);
    EXPECT_EQ(f0->frames.at(0).textureRect, Rect(1.5f, 2, 3, 4));
    // Sizes lose their sign but offsets keep it: -720 becomes 720 here, while the -200 of the
    // offset stays negative.
    EXPECT_EQ(f0->frames[0].originalSize, Size(720, 1024));
    EXPECT_EQ(f0->frames[0].offset, Vec2(100, -200));
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(SpriteSheetTest, TextureNameFallsBackInOrder) {
    const std::string frames = "<key>frames</key><dict/>";
    auto meta = [](const std::string& inner) {
        return "<key>metadata</key><dict><key>format</key><integer>2</integer>" + inner + "</dict>";
    };
    // textureFileName comes first, then realTextureFileName, then the sheet's own file name with
    // .png in place of its extension. That last step drops the folder, and a dot in the folder
    // must not be taken for the extension: a.b/main.plist gives main.png.
    struct Case {
        std::string body;
        std::string_view path;
        const char* expected;
    } cases[] = {
        {meta("<key>textureFileName</key><string>t.png</string>"
              "<key>realTextureFileName</key><string>r.png</string>"),
         "a/s.plist", "t.png"},
        {meta("<key>textureFileName</key><string></string>"
              "<key>realTextureFileName</key><string>r.png</string>"),
         "a/s.plist", "r.png"},
        {meta(""), "a/level2.plist", "level2.png"},
        {"", "a.b/main.plist", "main.png"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto sheet = sheetFrom(frames + c.body, c.path);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->textureFileName, c.expected);
    }
    // The folder comes from the sheet's path, so res/ui/s.plist leads to res/ui/t.png, and a path
    // without a folder leaves the name as it is. Without a texture name the result is empty.
    SpriteSheetData d;
    d.textureFileName = "t.png";
    EXPECT_EQ(spriteSheetTexturePath(d, "res/ui/s.plist"), "res/ui/t.png");
    EXPECT_EQ(spriteSheetTexturePath(d, "s.plist"), "t.png");
    d.textureFileName.clear();
    EXPECT_EQ(spriteSheetTexturePath(d, "s.plist"), "");
}

TEST(GeometryTextTest, ReadsTheSheetShapesAndRejectsOthers) {
    // Spaces, signs and exponents are accepted, so 1e2 reads as 100. Refused are a flat list of
    // four numbers, a missing brace, text after the end, and values that a float cannot hold as a
    // finite number: nan, and 1e300, which lies far beyond the float limit of about 3.4e38.
    struct RectCase {
        const char* text;
        bool ok;
        Rect value;
    } rects[] = {
        {"{{1,2},{3,4}}", true, {1, 2, 3, 4}},
        {" { { 1 , 2 } , { 3 , 4 } } ", true, {1, 2, 3, 4}},
        {"{{-0.5,2.25},{1e2,+4}}", true, {-0.5f, 2.25f, 100, 4}},
        {"{{808.0,1412.0},{228.0,228.0}}", true, {808, 1412, 228, 228}},
        {"{1,2,3,4}", false, {}},
        {"{{1,2},{3,4}", false, {}},
        {"{{1,2},{3,4}}x", false, {}},
        {"{{1,2},{3,four}}", false, {}},
        {"{85, 121}", false, {}},
        {"", false, {}},
        {"{{nan,2},{3,4}}", false, {}},
        {"{{1e300,2},{3,4}}", false, {}},
    };
    for (const auto& c : rects) {
        // Filled with nines so that a stray write shows. After a refusal the caller's rectangle
        // must be as before, even when the fault comes last, as in {{1,2},{3,four}}, where three
        // numbers have been read by then.
        Rect r(9, 9, 9, 9);
        EXPECT_EQ(parseRectText(c.text, r), c.ok) << c.text;
        EXPECT_EQ(r, c.ok ? c.value : Rect(9, 9, 9, 9)) << c.text;
    }
    Vec2 p;
    EXPECT_TRUE(parsePointText("{-6, -1}", p));
    EXPECT_EQ(p, Vec2(-6, -1));
    EXPECT_TRUE(parsePointText("{0.0,-0.0}", p));
    EXPECT_EQ(p, Vec2(0, 0));
    // A point is exactly two numbers inside one pair of braces; fewer, more or bare numbers are
    // refused.
    EXPECT_FALSE(parsePointText("{1}", p));
    EXPECT_FALSE(parsePointText("{1,2,3}", p));
    EXPECT_FALSE(parsePointText("1,2", p));
    Size s;
    EXPECT_TRUE(parseSizeText("{ 85 ,121 }", s));
    EXPECT_EQ(s, Size(85, 121));
    // The nested shape is refused here, just as the rectangle reader above refuses the flat {85,
    // 121}.
    EXPECT_FALSE(parseSizeText("{{1,2},{3,4}}", s));
}

}  // namespace
}  // namespace trellis

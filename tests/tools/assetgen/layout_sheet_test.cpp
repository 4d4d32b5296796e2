// Unit tests of the layout reader, the trim and sheet writer and the property-list reader, on
// small inputs built here.
#include <gtest/gtest.h>

#include <cmath>

#include "image.h"
#include "layout.h"
#include "plist_read.h"
#include "sheet.h"

using namespace assetgen;

namespace {

const char* kHead =
    "canvas screen 768 1024\n"
    "sheet a.plist\n"
    "sheet b.plist\n";

// One text exercises quoted names and values with spaces, dashes where an "own" picture has no
// position, a rel: reference to an earlier picture and the optional words after a screen item.
TEST(LayoutReader, ReadsPicturesScreensAndQuotedNames) {
    std::string text =
        std::string(kHead) +
        "pic p1.png a.plist screen 384 512 100 50 pos panel color=blue title=\"Try again\"\n"
        "pic \"p2 -100.png\" b.plist own - - 20 20 code ring\n"
        "pic p3.png b.plist screen 400 520 10 10 rel:p1.png fruit kind=3\n"
        "sound \"Good .wav\" chord note=72\n"
        "screen s \"A screen\"\n"
        "  show p1.png\n"
        "  show \"p2 -100.png\" at 10 20 scale 1.2\n"
        "  text Yasong32.fnt \"12 \" near p1.png 0.5 -1 10 -15 tint 247 217 13\n"
        "end\n";
    std::string err;
    auto l = parseLayout(text, err);
    ASSERT_TRUE(l) << err;
    ASSERT_EQ(l->pictures.size(), 3u);
    EXPECT_EQ(l->pictures[0].params.at("title"), "Try again");
    EXPECT_EQ(l->pictures[1].name, "p2 -100.png");
    EXPECT_EQ(l->pictures[1].canvas, "own");
    EXPECT_EQ(l->pictures[2].placement, Placement::Rel);
    EXPECT_EQ(l->pictures[2].ref, "p1.png");
    EXPECT_EQ(l->sounds.at(0).name, "Good .wav");
    ASSERT_EQ(l->screens.size(), 1u);
    const auto& items = l->screens[0].items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FLOAT_EQ(items[1].scale, 1.2f);
    // The space after 12 must survive, as it stands inside the quotes.
    EXPECT_EQ(items[2].text, "12 ");
    EXPECT_FLOAT_EQ(items[2].fy, -1);
    EXPECT_EQ(items[2].tint[1], 217);
}

// A rejected text returns no layout and sets err to a message that begins with its line. The why
// of a case is a piece of the expected message, so a line refused for some other reason still
// fails the test.
TEST(LayoutReader, RejectsBadLinesWithTheirLineNumber) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"pic p.png a.plist screen 1 1 10 10 pos", "a picture needs"},
        {"pic p.png z.plist screen 1 1 10 10 pos panel", "unknown sheet"},
        {"pic p.png a.plist paper 1 1 10 10 pos panel", "unknown canvas"},
        {"pic p.png a.plist screen 1 1 0 10 pos panel", "bad size"},
        {"pic p.png a.plist screen 1 1 10 99999 pos panel", "bad size"},
        {"pic p.png a.plist own - - 10 10 pos panel", "needs a canvas"},
        {"pic p.png a.plist screen 1 1 10 10 sideways panel", "unknown placement"},
        {"pic p.png a.plist screen 1 1 10 10 rel:nowhere.png panel", "unknown 'nowhere.png'"},
        {"pic \"p.png a.plist screen 1 1 10 10 pos panel", "unterminated quote"},
        {"canvas big 10", "canvas NAME"},
        {"font F.fnt face.ttf 500", "font NAME"},
        {"wobble", "unknown keyword"},
        {"screen s \"S\"\n  show nothing.png\nend", "unknown picture"},
        {"screen s \"S\"\n  board 12\nend", "board size"},
        {"screen s \"S\"\n  text F.fnt \"1\" at 1\nend", "missing values"},
        {"screen s \"S\"", "has no end"},
    };
    for (const Case& c : cases) {
        std::string err;
        auto l = parseLayout(std::string(kHead) + c.line + "\n", err);
        EXPECT_FALSE(l) << c.line;
        EXPECT_NE(err.find(c.why), std::string::npos) << c.line << " gave: " << err;
        EXPECT_EQ(err.rfind("line ", 0), 0u) << err;
    }
    std::string err;
    EXPECT_FALSE(parseLayout(
        std::string(kHead) +
            "pic p.png a.plist own - - 4 4 code cell\npic p.png b.plist own - - 4 4 code cell\n",
        err));
    EXPECT_NE(err.find("twice"), std::string::npos);
    // The reused name is on another sheet, so names are unique across the layout and not per
    // sheet. The error points at the second use: three head lines plus two.
    EXPECT_EQ(err.rfind("line 5:", 0), 0u) << err;
}

// trimOnCanvas cuts a drawing to its opaque pixels and records how far the centre of that piece
// lies from the canvas centre, so the source size is the canvas, not the 40 x 20 drawing.
TEST(SheetTrim, OffsetRecordsWhereTheTrimmedPictureSat) {
    // A 40 x 20 picture drawn with its bottom-left corner at (100, 300) of a 768 x 1024
    // canvas; only the 10 x 6 block at columns 5..14, rows 2..7 (from the top) is opaque.
    Image drawn(40, 20);
    for (int y = 2; y < 8; ++y)
        for (int x = 5; x < 15; ++x) drawn.blend(x, y, rgb(0xff0000), 1);
    SheetFrame f = trimOnCanvas("x.png", drawn, 100, 300, 768, 1024);
    EXPECT_EQ(f.pixels.width(), 10);
    EXPECT_EQ(f.pixels.height(), 6);
    EXPECT_EQ(f.sourceWidth, 768);
    EXPECT_EQ(f.sourceHeight, 1024);
    // Trimmed centre on the canvas (y up): x = 100 + 5 + 5 = 110, y = 300 + 20 - 2 - 3 = 315.
    EXPECT_FLOAT_EQ(f.offsetX, 110 - 384);
    // Image rows run down but canvas y runs up: the drawing's top edge is at 320, two blank rows
    // and half of six come off, which gives 315 and an offset of -197.
    EXPECT_FLOAT_EQ(f.offsetY, 315 - 512);
    // What the framework computes as the design position: half the source size plus the offset.
    EXPECT_FLOAT_EQ(f.sourceWidth * 0.5f + f.offsetX, 110);
    EXPECT_FLOAT_EQ(f.sourceHeight * 0.5f + f.offsetY, 315);
}

// With no opaque pixel there is nothing to bound, and a 1 x 1 frame is kept in place of an empty
// one.
TEST(SheetTrim, BlankPictureKeepsOnePixel) {
    SheetFrame f = trimOnCanvas("blank.png", Image(8, 8), 0, 0, 8, 8);
    EXPECT_EQ(f.pixels.width(), 1);
    EXPECT_EQ(f.pixels.height(), 1);
}

TEST(SheetWriter, PackedFramesRoundTripThroughThePropertyList) {
    std::vector<SheetFrame> frames;
    // The sizes vary so that the packer meets unlike shapes: i = 5 is 25 x 40, i = 6 is 28 x 7.
    // Frame 3 carries characters that XML must escape, and frame 1 a fractional offset.
    for (int i = 0; i < 30; ++i) {
        Image img(10 + i * 3, 5 + (i * 7) % 40);
        img.fill(rgb(0x00ff00));
        SheetFrame f = untrimmed("f" + std::to_string(i) + (i == 3 ? " &<x>.png" : ".png"), img);
        f.offsetX = i == 1 ? 2.5f : 0;
        frames.push_back(f);
    }
    // packSheet fills in texX and texY of the frames, which the overlap check reads, so it must
    // run first.
    Image tex = packSheet(frames);
    ASSERT_FALSE(tex.empty());
    for (size_t a = 0; a < frames.size(); ++a) {
        for (size_t b = a + 1; b < frames.size(); ++b) {
            const SheetFrame& p = frames[a];
            const SheetFrame& q = frames[b];
            // Two rectangles are apart when one ends at or before the other's start on either
            // axis; touching edges are allowed.
            bool apart =
                p.texX + p.pixels.width() <= q.texX || q.texX + q.pixels.width() <= p.texX ||
                p.texY + p.pixels.height() <= q.texY || q.texY + q.pixels.height() <= p.texY;
            EXPECT_TRUE(apart) << p.name << " overlaps " << q.name;
        }
    }
    auto plist = parsePlist(sheetPlist(frames, "t.png", tex.width(), tex.height()));
    ASSERT_TRUE(plist);
    const PlistValue* fr = plist->find("frames");
    ASSERT_NE(fr, nullptr);
    ASSERT_EQ(fr->dict.size(), frames.size());
    // dict keeps the order of frames: sorted by name, index 3 would be f11.png, after f0, f1 and
    // f10. The name also comes back unescaped.
    EXPECT_EQ(fr->dict[3].first, "f3 &<x>.png");
    EXPECT_EQ(fr->dict[1].second.find("offset")->text, "{2.5,0}");
    EXPECT_EQ(plist->find("metadata")->find("format")->number, 2);
    EXPECT_EQ(plist->find("metadata")->find("textureFileName")->text, "t.png");
}

// These fractions are exact in binary, so the expected text is exact too; whole values carry no
// decimal point.
TEST(SheetWriter, NumbersAreWrittenWithoutNoise) {
    EXPECT_EQ(formatNumber(3), "3");
    EXPECT_EQ(formatNumber(-12), "-12");
    EXPECT_EQ(formatNumber(2.5f), "2.5");
    EXPECT_EQ(formatNumber(-0.125f), "-0.125");
}

TEST(PlistReader, RejectsMalformedText) {
    // In order: no text, an unclosed root, a key without a value, a value without a key, an
    // integer that is not a number, and an array that is never closed.
    const char* bad[] = {"",
                         "<plist>",
                         "<plist><dict><key>a</key></dict></plist>",
                         "<plist><dict><string>x</string></dict></plist>",
                         "<plist><integer>x</integer></plist>",
                         "<plist><array><string>a</string></plist>"};
    for (const char* b : bad) EXPECT_FALSE(parsePlist(b)) << b;
    // A well-formed text must pass as well, or a reader that refused everything would satisfy the
    // loop above.
    auto ok = parsePlist(
        "<?xml version=\"1.0\"?><plist "
        "version=\"1.0\"><dict><key>n</key><real>1.5</real><key>t</key><true/></dict></plist>");
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ(ok->find("n")->number, 1.5);
    EXPECT_TRUE(ok->find("t")->flag);
}

}  // namespace

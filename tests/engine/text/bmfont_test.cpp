/*
 * Feeds bitmap-font descriptions to the parser, then lays text out with the parsed result. Real
 * sample files check the values that are read, and strings built in the tests check damaged,
 * malformed and unusual input. The layout tests run on a small font whose metrics can be added up
 * by hand, plus one two-page sample. The shared fixture captures log lines, since the parser
 * reports a refusal by returning nothing and logging the reason. Tests that need the sample folder
 * skip themselves when it is absent.
 */
#include "trellis/text/bmfont.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "trellis/base/log.h"

namespace trellis {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture object for each test, so log_ starts without lines from an earlier
// test. Within a test the lines pile up, so a test that counts them per case has to clear them
// itself.
class BMFontTest : public ::testing::Test {
protected:
    // Joins the captured lines into one string, to be streamed into a failed check so that the
    // parser's own reason shows in the test output.
    std::string allLogs() const {
        std::string s;
        for (const auto& l : log_.lines) s += l + "\n";
        return s;
    }
    pomaria::testing::LogCapture log_;
};

// POMARIA_SAMPLES_DIR has to be defined as a string when this is compiled. The folder itself may
// be missing at run time, which is why callers test for it first.
fs::path fntDir() {
    return fs::path(POMARIA_SAMPLES_DIR) / "fnt";
}

// Binary mode keeps CRLF and other bytes as they are on disk. A file that cannot be opened reads
// as an empty string.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of kSamples fill these fields by position, so a field added or moved here must be added
// or moved in each row too.
struct SampleCase {
    const char* file;
    // Compared with the number of glyphs stored after parsing, so a repeated id counts once and
    // the count line in the file has no say.
    size_t chars;
    size_t kernings;
    size_t pages;
    float lineHeight;
    float base;
    int scaleW;
    // One glyph checked field by field, as the file writes it.
    char32_t id;
    Rect rect;
    float xOffset, yOffset, xAdvance;
    int page;
    const char* pageFile;  // the file name of that glyph's page
    // One kerning pair (amount 0 when the file has none).
    char32_t kFirst, kSecond;
    float kAmount;
};

// Expected values were read off the files with grep, independently of the parser.
const SampleCase kSamples[] = {
    {"crlf_unicode_no_kernings.fnt",
     1111,
     0,
     1,
     19,
     15,
     512,
     8303,
     {349, 461, 3, 3},
     -1,
     -1,
     0,
     0,
     "dejavu.png",
     65,
     86,
     0},
    {"declares_two_pages_uses_one.fnt",
     96,
     487,
     2,
     32,
     24,
     512,
     10,
     {305, 11, 0, 0},
     0,
     24,
     8,
     0,
     "sheet_0.png",
     119,
     122,
     -2},
    {"kerning_wrong_counts.fnt",
     95,
     88,
     1,
     104,
     26,
     1024,
     125,
     {0, 0, 34, 90},
     1,
     10,
     30,
     0,
     "bitmapFontTest2.bmp",
     118,
     44,
     -7},
    {"letter_quotes_heavy_kerning.fnt",
     94,
     3680,
     1,
     47,
     37,
     512,
     34,
     {416, 188, 19, 19},
     1,
     -4,
     15,
     0,
     "MarkerFelt.png",
     127,
     83,
     -5},
    {"tabs_fractional_advance.fnt",
     30,
     0,
     1,
     48,
     39,
     256,
     46,
     {119, 97, 23, 24},
     -3,
     14,
     12.76171875f,
     0,
     "Untitled Scene.png",
     65,
     86,
     0},
    {"two_pages_crlf.fnt",
     189,
     87,
     2,
     37,
     29,
     256,
     82,
     {0, 0, 22, 24},
     3,
     6,
     23,
     1,
     "multipagefont2.png",
     118,
     44,
     -2},
    {"unquoted_no_final_newline.fnt",
     5,
     2,
     1,
     27,
     18,
     64,
     68,
     {19, 24, 17, 20},
     2,
     0,
     17,
     0,
     "font.png",
     65,
     32,
     -1},
};

// Compares the totals, one glyph, its page path and one kerning pair per sample. A failed ASSERT
// ends the whole test, so samples later in the table are not tried after it.
TEST_F(BMFontTest, EverySampleLoadsWithTheValuesItWrites) {
    if (!fs::is_directory(fntDir())) GTEST_SKIP() << "sample folder absent: " << fntDir();
    for (const auto& c : kSamples) {
        SCOPED_TRACE(c.file);
        auto font = loadBMFontFile((fntDir() / c.file).string());
        ASSERT_TRUE(font.has_value()) << allLogs();
        EXPECT_EQ(font->chars.size(), c.chars);
        EXPECT_EQ(font->kernings.size(), c.kernings);
        EXPECT_EQ(font->pages.size(), c.pages);
        EXPECT_FLOAT_EQ(font->lineHeight, c.lineHeight);
        EXPECT_FLOAT_EQ(font->base, c.base);
        EXPECT_EQ(font->scaleW, c.scaleW);
        const BMFontChar* g = font->findChar(c.id);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->rect, c.rect);
        EXPECT_FLOAT_EQ(g->xOffset, c.xOffset);
        EXPECT_FLOAT_EQ(g->yOffset, c.yOffset);
        EXPECT_FLOAT_EQ(g->xAdvance, c.xAdvance);
        EXPECT_EQ(g->page, c.page);
        EXPECT_EQ(font->pages[g->page], c.pageFile);
        // The page file is looked up beside the font file: the folder part of the third argument
        // is joined with the page's name.
        EXPECT_EQ(bmfontPagePath(*font, g->page, (fntDir() / c.file).string()),
                  (fntDir() / c.pageFile).string());
        // The page count is one past the last valid index, so a two-page font is asked for page 2
        // here. Both this and -1 must give an empty path.
        EXPECT_EQ(bmfontPagePath(*font, static_cast<int>(c.pages), c.file), "");
        EXPECT_EQ(bmfontPagePath(*font, -1, c.file), "");
        EXPECT_FLOAT_EQ(font->kerning(c.kFirst, c.kSecond), c.kAmount);
    }
    // Checked once after the loop, because lines from the samples accumulate: a single warning
    // from one of them fails here.
    EXPECT_TRUE(log_.lines.empty()) << allLogs();
}

TEST_F(BMFontTest, SampleInfoLinesAndUnbalancedQuotes) {
    if (!fs::is_directory(fntDir())) GTEST_SKIP() << "sample folder absent: " << fntDir();
    auto dejavu = loadBMFontFile((fntDir() / "crlf_unicode_no_kernings.fnt").string());
    ASSERT_TRUE(dejavu);
    EXPECT_EQ(dejavu->face, "DejaVu Sans");
    // The minus sign in the file is kept; the size is not turned into its absolute value.
    EXPECT_FLOAT_EQ(dejavu->size, -16.f);

    // letter=""" and letter="\" must not swallow the next line or shift later fields.
    auto marker = loadBMFontFile((fntDir() / "letter_quotes_heavy_kerning.fnt").string());
    ASSERT_TRUE(marker);
    const BMFontChar* backslash = marker->findChar(U'\\');
    ASSERT_NE(backslash, nullptr);
    EXPECT_EQ(backslash->rect, Rect(342, 97, 29, 43));
    EXPECT_FLOAT_EQ(backslash->xAdvance, 24.f);
}

// Cutting a real file anywhere, or flipping bytes in it, must never crash; whatever loads
// must still be self-consistent (every glyph on a declared page).
TEST_F(BMFontTest, TruncatedAndCorruptedSamplesNeverCrash) {
    if (!fs::is_directory(fntDir())) GTEST_SKIP() << "sample folder absent: " << fntDir();
    // Walks the folder rather than kSamples, so a sample added there is damaged too, even without
    // a row of expected values.
    for (const auto& entry : fs::directory_iterator(fntDir())) {
        const std::string text = readAll(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        // Takes about 97 cuts per file: 9,700 bytes give a step of 100. Below 97 bytes the
        // division gives 0, and without the minimum of 1 the loop would not advance.
        for (size_t cut = 0; cut < text.size(); cut += std::max<size_t>(1, text.size() / 97)) {
            std::string damaged = text.substr(0, cut);
            auto truncated = parseBMFont(damaged, "cut");
            std::string flipped = text;
            // The first flipped byte moves with the cut, so successive rounds hit different
            // places. XOR with a nonzero value changes each byte it touches: '0' becomes 'j', a
            // line feed becomes 'P' and joins two lines, and 'Z' becomes NUL.
            for (size_t i = cut; i < flipped.size(); i += 401) flipped[i] ^= 0x5A;
            auto corrupted = parseBMFont(flipped, "flipped");
            for (const auto* f : {&truncated, &corrupted}) {
                // Refusing damaged text is a valid outcome; only a font that did load is
                // inspected.
                if (!*f) continue;
                for (const auto& [id, g] : (*f)->chars) {
                    // The cast turns a negative page into a huge number, so this one comparison
                    // rejects both ends of the range.
                    ASSERT_LT(static_cast<size_t>(g.page), (*f)->pages.size());
                    // An index within range is not enough: the entry must also name a file.
                    ASSERT_FALSE((*f)->pages[g.page].empty());
                }
            }
        }
    }
}

// A valid start with a single page, id 0. Cases append to it so that they fail for their own line
// and not for a missing header.
constexpr const char* kHeader =
    "info face=\"T\" size=10\n"
    "common lineHeight=10 base=8 scaleW=64 scaleH=64 pages=1\n"
    "page id=0 file=\"t.png\"\n";

struct BadCase {
    const char* name;
    // A std::string because two cases contain NUL bytes and pass their length, such as 12 for the
    // nine characters of "char id=6" plus three NULs. A plain C string would end at the first NUL.
    std::string text;
    const char* logFragment;  // what the log line must point at
};

TEST_F(BMFontTest, MalformedInputGivesNothingAndSaysWhy) {
    const std::string h = kHeader;
    // A valid glyph line, added where the fault lies elsewhere, so that the parser does not stop
    // for want of glyphs instead.
    const std::string okChar =
        "char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7 page=0\n";
    const BadCase cases[] = {
        {"empty", "", "common"},
        {"info only", "info face=\"T\" size=10\n", "common"},
        {"no page", "common lineHeight=10 base=8\n" + okChar, "page"},
        {"no chars", h + "chars count=3\n", "char"},
        {"char cut mid-line", h + "char id=65 x=0 y=0 wid", "width"},
        {"char value cut", h + "char id=65 x=0 y=", "\"y\" is not a number"},
        {"letters in a number",
         h + "char id=65 x=1a y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7\n", "\"x\""},
        {"glyph on undeclared page",
         h + "char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7 page=2\n",
         "page 2"},
        {"negative width",
         h + "char id=65 x=0 y=0 width=-6 height=8 xoffset=1 yoffset=2 xadvance=7\n", "width"},
        {"fractional id",
         h + "char id=65.5 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7\n", "id"},
        {"number beyond a float",
         h + "char id=65 x=1e300 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7\n", "\"x\""},
        {"id beyond any integer",
         h + "char id=1e300 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7\n", "\"id\""},
        {"huge page id", "common lineHeight=10\npage id=999999 file=\"a.png\"\n" + okChar, "id"},
        {"page without file", "common lineHeight=10\npage id=0\n" + okChar, "file"},
        {"kerning without amount", h + okChar + "kerning first=65 second=66\n", "amount"},
        {"binary font", std::string("BMF\x03\x01\x00\x00", 7), "binary"},
        {"NUL inside", h + okChar + std::string("char id=6\0\0\0", 12), "binary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for the count below, which covers this case alone.
        log_.lines.clear();
        EXPECT_FALSE(parseBMFont(c.text, "bad.fnt").has_value());
        // Exactly one line is expected: a refusal must not be silent, nor set off a chain of
        // further messages. It also guards the indexing that follows.
        ASSERT_EQ(log_.lines.size(), 1u);
        EXPECT_NE(log_.lines[0].find("bad.fnt"), std::string::npos) << log_.lines[0];
        EXPECT_NE(log_.lines[0].find(c.logFragment), std::string::npos) << log_.lines[0];
    }
}

TEST_F(BMFontTest, MissingFileIsReported) {
    EXPECT_FALSE(loadBMFontFile("/nonexistent/dir/x.fnt"));
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_NE(log_.lines[0].find("/nonexistent/dir/x.fnt"), std::string::npos);
}

TEST_F(BMFontTest, TolerantSyntax) {
    // Tabs, CRLF, unquoted values, extra attributes, a blank line, count lines that lie, a
    // repeated id (the later wins), an id above the BMP, a byte-order mark and no final newline.
    const std::string text =
        "info\tface=Plain size=12 padding=1,2,3,4 spacing=0,0 unknown=\"a b\"\r\n"
        "common lineHeight=12.5 base=9 scaleW=32 scaleH=32 pages=3 packed=0\r\n"
        "page id=0 file=p0.png\r\n"
        "page id=1 file=\"page one.png\"\r\n"
        "\r\n"
        "chars count=99\r\n"
        "char id=65\t\tx=1 y=2 width=3 height=4 xoffset=-1 yoffset=0.5 xadvance=4.25 page=1 "
        "chnl=15 letter=\"A\"\r\n"
        "char id=65 x=5 y=6 width=7 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\r\n"
        "char id=128512 x=0 y=0 width=2 height=2 xoffset=0 yoffset=0 xadvance=2\r\n"
        "kernings count=0\r\n"
        "kerning first=65 second=128512 amount=+1.5";
    auto font = parseBMFont("\xEF\xBB\xBF" + text);  // behind a byte-order mark
    ASSERT_TRUE(font) << allLogs();
    EXPECT_EQ(font->face, "Plain");
    EXPECT_FLOAT_EQ(font->lineHeight, 12.5f);
    // The page lines decide, not pages=3 in the common line.
    ASSERT_EQ(font->pages.size(), 2u);
    EXPECT_EQ(font->pages[1], "page one.png");
    // Three char lines, but id 65 occurs twice.
    EXPECT_EQ(font->chars.size(), 2u);
    EXPECT_EQ(font->findChar(U'A')->rect, Rect(5, 6, 7, 8));
    ASSERT_NE(font->findChar(U'\U0001F600'), nullptr);
    EXPECT_EQ(font->findChar(U'\U0001F600')->page, 0);  // page left out: page 0
    // The amount is written "+1.5", so a leading plus sign has to be accepted.
    EXPECT_FLOAT_EQ(font->kerning(U'A', U'\U0001F600'), 1.5f);
    EXPECT_FLOAT_EQ(font->kerning(U'\U0001F600', U'A'), 0.f);  // pairs are ordered
    EXPECT_EQ(font->findChar(U'B'), nullptr);
}

// A tiny font: A is 6×8 drawn 2 below the line top, B 5×6 drawn 4 below; A→B kerns by −2.
BMFontData tinyFont() {
    auto font = parseBMFont(std::string(kHeader) +
                            "char id=65 x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=7\n"
                            "char id=66 x=8 y=0 width=5 height=6 xoffset=0 yoffset=4 xadvance=6\n"
                            "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=3\n"
                            "kerning first=65 second=66 amount=-2\n");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. On failure an empty font is handed back, so the
    // optional is not dereferenced.
    EXPECT_TRUE(font);
    return font ? *font : BMFontData{};
}

TEST_F(BMFontTest, LayoutOfOneLineAppliesOffsetsAndKerning) {
    const BMFontData font = tinyFont();
    BMFontLayout ab = layoutBMFontText(font, "AB");
    ASSERT_EQ(ab.glyphs.size(), 2u);
    // Quads have y pointing up from the bottom of the block: 10 (line height) − 2 (yoffset) − 8
    // (height) = 0. The x of 1 is A's xoffset.
    EXPECT_EQ(ab.glyphs[0].quad, Rect(1, 0, 6, 8));  // top 2 below the line top at y = 10
    EXPECT_EQ(ab.glyphs[0].textureRect, Rect(0, 0, 6, 8));
    EXPECT_EQ(ab.glyphs[1].quad, Rect(5, 0, 5, 6));  // pen 7, kerned back by 2
    EXPECT_EQ(ab.glyphs[1].textureRect, Rect(8, 0, 5, 6));
    // The width follows the pen, 7 − 2 + 6 = 11, although B's ink ends at 10.
    EXPECT_EQ(ab.size, Size(11, 10));
    EXPECT_EQ(ab.lineCount, 1);

    BMFontLayout ba = layoutBMFontText(font, "BA");  // the pair is ordered: no kerning
    ASSERT_EQ(ba.glyphs.size(), 2u);
    // B advances 6 and A's xoffset adds 1.
    EXPECT_EQ(ba.glyphs[1].quad.origin.x, 7.f);

    // A space advances without a quad; the kerning pair no longer touches across it.
    BMFontLayout spaced = layoutBMFontText(font, "A B");
    ASSERT_EQ(spaced.glyphs.size(), 2u);
    // 7 for A plus 3 for the space; the −2 of the A, B pair is not applied.
    EXPECT_EQ(spaced.glyphs[1].quad.origin.x, 10.f);
}

TEST_F(BMFontTest, LayoutOfLinesStacksDownwardsAndAligns) {
    const BMFontData font = tinyFont();
    // The first line is 7 wide and the second 6, leaving 1 to share out: none of it before B on
    // the left, half in the centre, the whole on the right. The half is not rounded to a full
    // pixel.
    struct Case {
        TextAlign align;
        float secondLineX;
    } cases[] = {{TextAlign::Left, 0.f}, {TextAlign::Center, 0.5f}, {TextAlign::Right, 1.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        for (const char* text : {"A\nB", "A\r\nB"}) {
            BMFontLayout l = layoutBMFontText(font, text, c.align);
            ASSERT_EQ(l.glyphs.size(), 2u);
            EXPECT_EQ(l.lineCount, 2);
            EXPECT_EQ(l.size, Size(7, 20));
            EXPECT_EQ(l.glyphs[0].quad, Rect(1, 10, 6, 8));  // first line on top (y up)
            EXPECT_EQ(l.glyphs[0].line, 0);
            EXPECT_EQ(l.glyphs[1].quad, Rect(c.secondLineX, 0, 5, 6));
            EXPECT_EQ(l.glyphs[1].line, 1);
        }
    }
    // A final new line opens an empty second line that still takes its full height, 2 × 10.
    BMFontLayout trailing = layoutBMFontText(font, "A\n");
    EXPECT_EQ(trailing.lineCount, 2);
    EXPECT_EQ(trailing.size.height, 20.f);
}

TEST_F(BMFontTest, LayoutSkipsWhatTheFontCannotShow) {
    const BMFontData font = tinyFont();
    // Empty text has no lines at all, unlike "A\n", whose empty last line counts.
    EXPECT_EQ(layoutBMFontText(font, "").lineCount, 0);
    EXPECT_EQ(layoutBMFontText(font, "").size, Size());

    BMFontLayout l = layoutBMFontText(font, "AzB\xC3");  // 'z' unknown, a cut UTF-8 sequence
    // One for 'z' and one for the lone lead byte at the end.
    EXPECT_EQ(l.missingGlyphs, 2);
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(l.glyphs[1].quad.origin.x, 7.f);  // a skipped glyph also breaks the kerning pair
    // Layout reports unknown characters through the count alone and writes nothing to the log.
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(BMFontTest, LayoutOfASampleUsesBothPages) {
    if (!fs::is_directory(fntDir())) GTEST_SKIP() << "sample folder absent: " << fntDir();
    auto font = loadBMFontFile((fntDir() / "two_pages_crlf.fnt").string());
    ASSERT_TRUE(font);
    const std::string text = "RP\xC3\xBF";  // R and P sit on page 1, ÿ (U+00FF) on page 0
    BMFontLayout l = layoutBMFontText(*font, text);
    ASSERT_EQ(l.glyphs.size(), 3u);
    EXPECT_EQ(l.glyphs[0].page, 1);
    EXPECT_EQ(l.glyphs[2].page, 0);
    EXPECT_EQ(l.glyphs[2].codePoint, U'\u00FF');
    EXPECT_EQ(l.missingGlyphs, 0);
    // A single line is as tall as this sample's lineHeight in kSamples, even with glyphs from two
    // pages.
    EXPECT_FLOAT_EQ(l.size.height, 37.f);
}

}  // namespace
}  // namespace trellis

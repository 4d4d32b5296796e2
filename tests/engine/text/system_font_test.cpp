#include "trellis/text/system_font.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "trellis/base/log.h"

namespace trellis {
namespace {

class SystemFontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { renderer_ = new SystemFontRenderer(); }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
    }

    static SystemTextStyle style(float size, float box = 0.f, TextAlign align = TextAlign::Left) {
        SystemTextStyle s;
        s.fontName = "Arial";
        s.pixelSize = size;
        s.boxWidth = box;
        s.align = align;
        return s;
    }

    static SystemFontRenderer* renderer_;
    pomaria::testing::LogCapture log_;
};

SystemFontRenderer* SystemFontTest::renderer_ = nullptr;

uint8_t maxAlpha(const TextBitmap& b) {
    uint8_t m = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) m = std::max(m, b.alphaAt(x, y));
    return m;
}

// The leftmost and rightmost columns with ink within rows [y0, y1); -1 when there is none.
std::pair<int, int> inkColumns(const TextBitmap& b, int y0, int y1) {
    int lo = -1, hi = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.alphaAt(x, y) > 64) {
                if (lo < 0 || x < lo) lo = x;
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST_F(SystemFontTest, ArialResolvesToItsMetricCompatibleFont) {
    const std::string arial = renderer_->resolveFont("Arial");
    EXPECT_EQ(std::filesystem::path(arial).filename(), "LiberationSans-Regular.ttf") << arial;
    // A font file path is used as it is; a file name that is not here names its family.
    EXPECT_EQ(renderer_->resolveFont(arial), arial);
    EXPECT_EQ(renderer_->resolveFont("Arial.ttf"), arial);
    EXPECT_EQ(&SystemFontRenderer::shared(), &SystemFontRenderer::shared());
    EXPECT_EQ(SystemFontRenderer::shared().resolveFont("Arial"), arial);
    // An unknown family still finds the default one rather than nothing.
    EXPECT_FALSE(renderer_->resolveFont("No Such Family Anywhere").empty());

    SystemTextStyle liberation = style(36);
    liberation.fontName = "Liberation Sans";
    const TextBitmap a = renderer_->render("Loading...", style(36));
    const TextBitmap b = renderer_->render("Loading...", liberation);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(SystemFontTest, BitmapsMatchTheirMeasureInBothFormats) {
    const char* texts[] = {"Loading...", "10", "A\nBC", "h\xC3\xA9llo \xE2\x9C\x93", "  x  "};
    for (float size : {12.f, 36.f, 60.f}) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(text) + " @" + std::to_string(size));
            const Size m = renderer_->measure(text, style(size));
            const TextBitmap alpha = renderer_->render(text, style(size));
            const TextBitmap rgba =
                renderer_->render(text, style(size), TextBitmapFormat::Rgba8888);
            ASSERT_FALSE(alpha.empty());
            EXPECT_EQ(alpha.width, static_cast<int>(m.width));
            EXPECT_EQ(alpha.height, static_cast<int>(m.height));
            EXPECT_GE(alpha.height, static_cast<int>(size));  // a line is at least the em tall
            EXPECT_EQ(alpha.pixels.size(), static_cast<size_t>(alpha.width) * alpha.height);
            EXPECT_GT(maxAlpha(alpha), 200);
            ASSERT_EQ(rgba.width, alpha.width);
            ASSERT_EQ(rgba.pixels.size(), alpha.pixels.size() * 4);
            for (size_t i = 0; i < alpha.pixels.size(); ++i) {
                ASSERT_EQ(rgba.pixels[i * 4], 255);
                ASSERT_EQ(rgba.pixels[i * 4 + 1], 255);
                ASSERT_EQ(rgba.pixels[i * 4 + 2], 255);
                ASSERT_EQ(rgba.pixels[i * 4 + 3], alpha.pixels[i]);
            }
        }
    }
}

TEST_F(SystemFontTest, NewLinesStackWholeLines) {
    const float one = renderer_->measure("A", style(36)).height;
    ASSERT_GT(one, 0.f);
    EXPECT_EQ(renderer_->measure("A\nB", style(36)).height, 2 * one);
    EXPECT_EQ(renderer_->measure("A\r\nB", style(36)), renderer_->measure("A\nB", style(36)));
    EXPECT_EQ(renderer_->measure("A\n", style(36)).height, 2 * one);
    EXPECT_EQ(renderer_->measure("A\n\nB", style(36)).height, 3 * one);
    // Width follows the pen: four equal letters are four advances.
    const float a = renderer_->measure("H", style(36)).width;
    EXPECT_NEAR(renderer_->measure("HHHH", style(36)).width, 4 * a, 3.f);
    EXPECT_EQ(renderer_->measure("HHHH\nH", style(36)).width,
              renderer_->measure("HHHH", style(36)).width);
}

TEST_F(SystemFontTest, ShortLinesAlignWithinTheBlock) {
    const char* text = "WWWWWW\ni";
    const int line = static_cast<int>(renderer_->measure("W", style(40)).height);
    std::vector<std::pair<int, int>> ink;
    for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
        const TextBitmap b = renderer_->render(text, style(40, 0.f, align));
        ASSERT_EQ(b.height, 2 * line);
        ink.push_back(inkColumns(b, line, 2 * line));
        ASSERT_GE(ink.back().first, 0);
    }
    const int width = static_cast<int>(renderer_->measure(text, style(40)).width);
    EXPECT_LT(ink[0].first, 10);                                        // left: at the start
    EXPECT_NEAR((ink[1].first + ink[1].second) / 2.0, width / 2.0, 6);  // centre
    EXPECT_GT(ink[2].second, width - 10);                               // right: at the end
}

TEST_F(SystemFontTest, BoxWidthBreaksLinesAtSpacesThenInsideWords) {
    const float line = renderer_->measure("a", style(30)).height;
    const float word = renderer_->measure("aaa", style(30)).width;

    const float box = word * 1.5f;
    const Size wrapped = renderer_->measure("aaa bbb ccc", style(30, box));
    EXPECT_EQ(wrapped.width, std::ceil(box));
    EXPECT_EQ(wrapped.height, 3 * line);

    // A box that holds everything keeps one line but still sets the width.
    EXPECT_EQ(renderer_->measure("aaa bbb", style(30, 1000)), Size(1000, line));

    // A word wider than the box is cut between letters; every letter still shows.
    const Size cut = renderer_->measure("abcdefghijkl", style(30, word));
    EXPECT_GE(cut.height, 3 * line);
    const TextBitmap b = renderer_->render("abcdefghijkl", style(30, word));
    for (int l = 0; l < static_cast<int>(cut.height / line); ++l) {
        EXPECT_GE(inkColumns(b, static_cast<int>(l * line), static_cast<int>((l + 1) * line)).first,
                  0)
            << "line " << l << " is blank";
    }
    // An explicit new line still breaks inside a box.
    EXPECT_EQ(renderer_->measure("a\nb", style(30, 1000)).height, 2 * line);
}

TEST_F(SystemFontTest, InkPastThePenTravelIsKept) {
    // In Liberation Sans at 40 px the ink of "j", "_" and "w" starts left of the pen and that
    // of "#" ends right of its advance; alone they must show as much ink as between spaces.
    auto ink = [](const TextBitmap& b) {
        long sum = 0;
        for (uint8_t a : b.pixels) sum += a;
        return sum;
    };
    for (const char* text : {"j", "_", "w", "#", "j#"}) {
        SCOPED_TRACE(text);
        const long alone = ink(renderer_->render(text, style(40)));
        EXPECT_GT(alone, 0);
        EXPECT_EQ(alone, ink(renderer_->render(std::string(" ") + text + " ", style(40))));
        for (TextAlign align : {TextAlign::Center, TextAlign::Right}) {
            EXPECT_EQ(alone,
                      ink(renderer_->render(std::string(text) + "\nWWW", style(40, 0, align))) -
                          ink(renderer_->render("WWW", style(40))));
        }
    }
}

TEST_F(SystemFontTest, BadRequestsGiveEmptyBitmapsWithoutCrashing) {
    EXPECT_TRUE(renderer_->render("", style(36)).empty());
    EXPECT_EQ(renderer_->measure("", style(36)), Size());
    EXPECT_TRUE(log_.lines.empty());

    for (float size : {0.f, -5.f, 5000.f, std::numeric_limits<float>::quiet_NaN()}) {
        log_.lines.clear();
        EXPECT_TRUE(renderer_->render("x", style(size)).empty()) << size;
        EXPECT_EQ(log_.lines.size(), 1u) << size;
    }
    log_.lines.clear();
    EXPECT_TRUE(renderer_->render("x", style(20, -1.f)).empty());
    EXPECT_EQ(log_.lines.size(), 1u);

    SystemTextStyle missingFile = style(20);
    missingFile.fontName = "/nonexistent/font.ttf";  // falls back to the family "font"
    EXPECT_FALSE(renderer_->render("x", missingFile).empty());

    // Names with UTF-8 letters (bytes above 127) are matched and fall back like any other.
    for (const char* name : {"/nonexistent/Schrift\xC3\xA9.TTF", "Gro\xC3\x9F Fraktur"}) {
        SystemTextStyle utf8Name = style(20);
        utf8Name.fontName = name;
        EXPECT_FALSE(renderer_->render("x", utf8Name).empty()) << name;
    }

    // Malformed UTF-8 shows as missing-glyph shapes.
    EXPECT_FALSE(renderer_->render("\xFF\xFE\xC3", style(20)).empty());
}

// A block whose line height times line count passes the int range is refused up front, in
// both measure and render, with a log line.
TEST_F(SystemFontTest, TextTooTallForAnyBitmapIsRefused) {
    std::string text;
    for (int i = 0; i < 2'000'000; ++i) text += "x\n";
    EXPECT_EQ(renderer_->measure(text, style(1024)), Size());
    EXPECT_TRUE(renderer_->render(text, style(1024)).empty());
    ASSERT_EQ(log_.lines.size(), 2u);
    EXPECT_NE(log_.lines[0].find("too tall"), std::string::npos) << log_.lines[0];
}

}  // namespace
}  // namespace trellis

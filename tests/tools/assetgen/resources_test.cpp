// Checks on the resources the build generated: every name the game uses is there, each frame
// name in exactly one sheet, sheets and textures agree, and the design positions put every
// picture where the layout description says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "image.h"
#include "layout.h"
#include "plist_read.h"
#include "test_support.h"

using namespace assetgen;
using namespace assetgen_test;

namespace {

std::vector<float> numbers(const std::string& s) {
    std::vector<float> out;
    const char* p = s.c_str();
    while (*p) {
        char* end = nullptr;
        float v = std::strtof(p, &end);
        if (end != p) {
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

struct FrameInfo {
    std::string sheet;
    float x, y, w, h, offX, offY, srcW, srcH;
};

class GeneratedResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string err;
        auto l = loadLayout(layoutFile(), err);
        ASSERT_TRUE(l) << err;
        layout_ = new Layout(*l);
        frames_ = new std::map<std::string, FrameInfo>();
        duplicates_ = new std::vector<std::string>();
        for (const std::string& sheet : gameSheets()) {
            auto plist = readPlistFile(resourceDir() + "/" + sheet);
            if (!plist) continue;
            const PlistValue* fr = plist->find("frames");
            if (!fr) continue;
            for (const auto& [name, entry] : fr->dict) {
                const PlistValue* f = entry.find("frame");
                const PlistValue* o = entry.find("offset");
                const PlistValue* s = entry.find("sourceSize");
                if (!f || !o || !s) continue;
                auto fv = numbers(f->text), ov = numbers(o->text), sv = numbers(s->text);
                if (fv.size() != 4 || ov.size() != 2 || sv.size() != 2) continue;
                if (frames_->count(name))
                    duplicates_->push_back(name + " in " + sheet + " and " +
                                           frames_->at(name).sheet);
                (*frames_)[name] = {sheet, fv[0], fv[1], fv[2], fv[3], ov[0], ov[1], sv[0], sv[1]};
            }
        }
    }
    static void TearDownTestSuite() {
        delete layout_;
        delete frames_;
        delete duplicates_;
    }
    void SetUp() override {
        if (!std::filesystem::exists(resourceDir() + "/main.plist")) {
            FAIL() << "no generated resources in " << resourceDir()
                   << " (build the pomaria_resources target)";
        }
    }
    static Layout* layout_;
    static std::map<std::string, FrameInfo>* frames_;
    static std::vector<std::string>* duplicates_;
};

Layout* GeneratedResources::layout_ = nullptr;
std::map<std::string, FrameInfo>* GeneratedResources::frames_ = nullptr;
std::vector<std::string>* GeneratedResources::duplicates_ = nullptr;

TEST_F(GeneratedResources, EveryFrameNameTheGameUsesIsInASheet) {
    for (const std::string& name : gameFrameNames())
        EXPECT_TRUE(frames_->count(name)) << "missing frame " << name;
    // The layout description keeps the same list.
    for (const std::string& name : gameFrameNames())
        EXPECT_NE(layout_->picture(name), nullptr) << name;
}

TEST_F(GeneratedResources, EveryFrameNameLivesInExactlyOneSheet) {
    EXPECT_TRUE(duplicates_->empty()) << (*duplicates_)[0];
    // The design-frame names (name + "1") must not clash with another frame either.
    for (const auto& [name, info] : *frames_) EXPECT_FALSE(frames_->count(name + "1")) << name;
    EXPECT_EQ(frames_->size(), layout_->pictures.size());
}

TEST_F(GeneratedResources, SheetsAreFormatTwoAndMatchTheirTextures) {
    for (const std::string& sheet : gameSheets()) {
        auto plist = readPlistFile(resourceDir() + "/" + sheet);
        ASSERT_TRUE(plist) << sheet;
        const PlistValue* meta = plist->find("metadata");
        ASSERT_NE(meta, nullptr) << sheet;
        ASSERT_NE(meta->find("format"), nullptr);
        EXPECT_EQ(meta->find("format")->number, 2) << sheet;
        std::string tex = meta->find("textureFileName")->text;
        EXPECT_EQ(tex, sheet.substr(0, sheet.rfind('.')) + ".png");
        Image img = readPng(resourceDir() + "/" + tex);
        ASSERT_FALSE(img.empty()) << tex;
        auto size = numbers(meta->find("size")->text);
        ASSERT_EQ(size.size(), 2u);
        EXPECT_EQ(size[0], img.width());
        EXPECT_EQ(size[1], img.height());
        EXPECT_LE(img.width(), 2048) << sheet;
        EXPECT_LE(img.height(), 4096) << sheet;
        const PlistValue* fr = plist->find("frames");
        ASSERT_NE(fr, nullptr);
        EXPECT_FALSE(fr->dict.empty()) << sheet;
        for (const auto& [name, entry] : fr->dict) {
            const FrameInfo& f = frames_->at(name);
            ASSERT_NE(entry.find("rotated"), nullptr);
            EXPECT_FALSE(entry.find("rotated")->flag);
            EXPECT_GE(f.x, 0);
            EXPECT_GE(f.y, 0);
            EXPECT_LE(f.x + f.w, img.width()) << name;
            EXPECT_LE(f.y + f.h, img.height()) << name;
            // The trimmed picture lies inside its untrimmed canvas.
            EXPECT_LE(std::fabs(f.offX) + f.w / 2, f.srcW / 2 + 0.01f) << name;
            EXPECT_LE(std::fabs(f.offY) + f.h / 2, f.srcH / 2 + 0.01f) << name;
        }
    }
}

TEST_F(GeneratedResources, FramesDoNotOverlapInTheirTexture) {
    std::map<std::string, std::vector<const FrameInfo*>> bySheet;
    for (const auto& [name, f] : *frames_) bySheet[f.sheet].push_back(&f);
    for (const auto& [sheet, list] : bySheet) {
        for (size_t i = 0; i < list.size(); ++i) {
            for (size_t j = i + 1; j < list.size(); ++j) {
                const FrameInfo& a = *list[i];
                const FrameInfo& b = *list[j];
                bool apart =
                    a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                ASSERT_TRUE(apart) << sheet;
            }
        }
    }
}

// Where the framework puts a picture on the 720 x 1280 reference screen (design units, y up).
bool screenPosition(const Layout& l, const std::map<std::string, FrameInfo>& frames,
                    const Picture& p, float& x, float& y) {
    const FrameInfo& f = frames.at(p.name);
    float dx = f.srcW / 2 + f.offX, dy = f.srcH / 2 + f.offY;  // the design position
    if (p.placement == Placement::Pos) {
        x = 24 + 720 * (dx - 24) / 720;
        y = 1280 * dy / 1024;
        return true;
    }
    if (p.placement == Placement::Rel) {
        const Picture* ref = l.picture(p.ref);
        float rx, ry;
        if (!ref || !screenPosition(l, frames, *ref, rx, ry)) return false;
        const FrameInfo& rf = frames.at(ref->name);
        x = rx + dx - (rf.srcW / 2 + rf.offX);
        y = ry + dy - (rf.srcH / 2 + rf.offY);
        return true;
    }
    return false;
}

TEST_F(GeneratedResources, DesignPositionsPlacePicturesWhereTheLayoutSays) {
    for (const Picture& p : layout_->pictures) {
        const FrameInfo& f = frames_->at(p.name);
        if (p.canvas == "own") {
            EXPECT_EQ(f.offX, 0) << p.name;
            EXPECT_EQ(f.offY, 0) << p.name;
            EXPECT_EQ(f.srcW, p.width) << p.name;
            EXPECT_EQ(f.srcH, p.height) << p.name;
            continue;
        }
        const Canvas* c = layout_->canvas(p.canvas);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(f.srcW, c->width) << p.name;
        EXPECT_EQ(f.srcH, c->height) << p.name;
        // The design position is the trimmed centre, inside the rectangle the layout gives.
        float dx = f.srcW / 2 + f.offX, dy = f.srcH / 2 + f.offY;
        EXPECT_GE(dx - f.w / 2, p.cx - p.width / 2.0f - 0.51f) << p.name;
        EXPECT_LE(dx + f.w / 2, p.cx + p.width / 2.0f + 0.51f) << p.name;
        EXPECT_GE(dy - f.h / 2, p.cy - p.height / 2.0f - 0.51f) << p.name;
        EXPECT_LE(dy + f.h / 2, p.cy + p.height / 2.0f + 0.51f) << p.name;
    }
}

TEST_F(GeneratedResources, ScreenPicturesStayOnTheReferenceScreen) {
    int checked = 0;
    for (const Picture& p : layout_->pictures) {
        float x, y;
        if (!screenPosition(*layout_, *frames_, p, x, y)) continue;
        const FrameInfo& f = frames_->at(p.name);
        ++checked;
        EXPECT_GE(x - f.w / 2, 24 - 0.5f) << p.name;
        EXPECT_LE(x + f.w / 2, 744 + 0.5f) << p.name;
        EXPECT_GE(y - f.h / 2, -0.5f) << p.name;
        EXPECT_LE(y + f.h / 2, 1280.5f) << p.name;
    }
    EXPECT_GT(checked, 50);
}

TEST_F(GeneratedResources, LevelButtonsLieOnTheirMapPicture) {
    std::set<std::string> seen;
    for (const Picture& p : layout_->pictures) {
        if (p.placement != Placement::Map) continue;
        const FrameInfo& f = frames_->at(p.name);
        float dx = f.srcW / 2 + f.offX, dy = f.srcH / 2 + f.offY;
        EXPECT_EQ(f.srcW, 1128) << p.name;
        // Scaled by 2 on the map; the whole button stays on its picture.
        EXPECT_GE(dx - f.w, 0) << p.name;
        EXPECT_LE(dx + f.w, 1128) << p.name;
        EXPECT_GE(dy - f.h, 0) << p.name;
        EXPECT_LE(dy + f.h, f.srcH) << p.name;
        seen.insert(p.name);
    }
    EXPECT_EQ(seen.size(), 105u);
    // No two buttons (drawn at twice their size) touch on the map content.
    const Canvas* map = layout_->canvas("map");
    ASSERT_NE(map, nullptr);
    std::vector<std::pair<std::string, std::pair<float, float>>> centres;
    for (const Picture& p : layout_->pictures) {
        if (p.placement != Placement::Map) continue;
        float base = p.ref == "upper" ? 3999.0f - static_cast<float>(map->height) : 0.0f;
        centres.push_back({p.name, {p.cx, p.cy + base}});
    }
    for (size_t a = 0; a < centres.size(); ++a) {
        for (size_t b = a + 1; b < centres.size(); ++b) {
            float d = std::hypot(centres[a].second.first - centres[b].second.first,
                                 centres[a].second.second - centres[b].second.second);
            EXPECT_GT(d, 2.0f * static_cast<float>(layout_->picture(centres[a].first)->width))
                << centres[a].first << " and " << centres[b].first;
        }
    }
    // The buttons of screen 4 that sit on the lower picture, and no others of that screen.
    for (const char* low : {"p3-04-01.png", "p3-04-08.png", "p3-04-09.png", "p3-04-10.png"}) {
        EXPECT_EQ(layout_->picture(low)->ref, "lower") << low;
    }
    EXPECT_EQ(layout_->picture("p3-04-02.png")->ref, "upper");
    EXPECT_EQ(layout_->picture("p3-03-15.png")->ref, "lower");
    EXPECT_EQ(layout_->picture("p3-05-01.png")->ref, "upper");
}

TEST_F(GeneratedResources, FruitKindsDifferInShapeNotOnlyColour) {
    // The opaque masks of the seven fruits differ pairwise in a good share of their pixels.
    std::vector<std::vector<bool>> masks;
    Image tex = readPng(resourceDir() + "/play.png");
    ASSERT_FALSE(tex.empty());
    for (int k = 2; k <= 8; ++k) {
        const FrameInfo& f = frames_->at("p7-0" + std::to_string(k) + ".png");
        std::vector<bool> m;
        for (int y = 0; y < static_cast<int>(f.h); ++y)
            for (int x = 0; x < static_cast<int>(f.w); ++x)
                m.push_back(tex.at(static_cast<int>(f.x) + x, static_cast<int>(f.y) + y)[3] > 128);
        masks.push_back(m);
    }
    for (size_t a = 0; a < masks.size(); ++a) {
        for (size_t b = a + 1; b < masks.size(); ++b) {
            ASSERT_EQ(masks[a].size(), masks[b].size());
            size_t diff = 0;
            for (size_t i = 0; i < masks[a].size(); ++i) diff += masks[a][i] != masks[b][i];
            EXPECT_GT(diff, masks[a].size() / 10)
                << "fruits " << a << " and " << b << " have nearly the same outline";
        }
    }
}

}  // namespace

namespace {

// Alpha of a frame's texture pixel at a point of its canvas (y up); -1 outside the frame.
int alphaOnCanvas(const Image& tex, const FrameInfo& f, float cx, float cy) {
    const float left = f.srcW / 2 + f.offX - f.w / 2;
    const float top = f.srcH / 2 - f.offY - f.h / 2;
    const int x = static_cast<int>(std::floor(cx - left));
    const int y = static_cast<int>(std::floor(f.srcH - cy - top));
    if (x < 0 || y < 0 || x >= static_cast<int>(f.w) || y >= static_cast<int>(f.h)) return -1;
    return tex.at(static_cast<int>(f.x) + x, static_cast<int>(f.y) + y)[3];
}

TEST_F(GeneratedResources, PlayPanelIsSeeThroughWhereTheProgressBarStands) {
    // The progress bar, its frame, its glow and the stars stand under the top panel (z 10 over
    // z 0 to 2): the panel must be empty wherever they are drawn, and solid around them.
    Image tex = readPng(resourceDir() + "/play.png");
    ASSERT_FALSE(tex.empty());
    const FrameInfo& panel = frames_->at("p5-02.png");
    for (const char* name : {"p5-13.png", "p5-15.png", "p5-17.png"}) {
        const Picture* bar = layout_->picture(name);
        ASSERT_NE(bar, nullptr) << name;
        int covered = 0, sampled = 0;
        for (float dy = -bar->height / 2.0f + 1; dy <= bar->height / 2.0f - 1; dy += 2)
            for (float dx = -bar->width / 2.0f + 1; dx <= bar->width / 2.0f - 1; dx += 2) {
                const float x = bar->cx + dx, y = bar->cy + dy;
                if (alphaOnCanvas(tex, frames_->at(name), x, y) <= 0) continue;  // not drawn
                ++sampled;
                if (alphaOnCanvas(tex, panel, x, y) > 0) ++covered;
            }
        EXPECT_GT(sampled, 100) << name;
        EXPECT_EQ(covered, 0) << name << ": " << covered << " of " << sampled
                              << " drawn points under the panel";
    }
    const Picture* glow = layout_->picture("p5-17.png");
    const Picture* top = layout_->picture("p5-02.png");
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(top, nullptr);
    // Just outside the window the panel is itself again.
    EXPECT_EQ(alphaOnCanvas(tex, panel, glow->cx, glow->cy + glow->height / 2.0f + 12), 255);
    EXPECT_EQ(alphaOnCanvas(tex, panel, glow->cx, glow->cy - glow->height / 2.0f - 12), 255);
    EXPECT_EQ(alphaOnCanvas(tex, panel, glow->cx - glow->width / 2.0f - 12, glow->cy), 255);
    EXPECT_EQ(alphaOnCanvas(tex, panel, top->cx, top->cy + 40), 255);
}

}  // namespace

namespace {

// Centre (canvas, y up) of a frame's trimmed picture, which the game puts at its design position.
void trimmedCentre(const FrameInfo& f, float& x, float& y) {
    x = f.srcW / 2 + f.offX;
    y = f.srcH / 2 + f.offY;
}

TEST_F(GeneratedResources, LostDialogLevelNumberSitsOnItsWell) {
    // The lost dialog writes the level number in Yasong64 centred at the "Level" plate's right
    // edge + 5, a quarter of the plate's height up; "Level failed" (p16-02) is moved 20 right.
    // Every point of the digits' box, for every level number, must lie on one of the two.
    Image tex = readPng(resourceDir() + "/tmp.png");
    ASSERT_FALSE(tex.empty());
    const std::string fnt = readText(resourceDir() + "/Yasong64.fnt");
    ASSERT_FALSE(fnt.empty());
    const auto at = fnt.find("char id=48 ");
    ASSERT_NE(at, std::string::npos);
    const std::string zero = fnt.substr(at, fnt.find('\n', at) - at);
    auto field = [&](const char* key) {
        const auto k = zero.find(key);
        return k == std::string::npos ? -1.f : std::stof(zero.substr(k + std::strlen(key)));
    };
    const float advance = field(" xadvance="), glyphH = field(" height=");
    ASSERT_GT(advance, 0);
    ASSERT_GT(glyphH, 0);

    const FrameInfo& plate = frames_->at("p16-01.png");
    const FrameInfo& failed = frames_->at("p16-02.png");
    float px, py;
    trimmedCentre(plate, px, py);
    const float nx = px + plate.w / 2 + 5, ny = py + plate.h / 4;
    for (int digits = 1; digits <= 3; ++digits) {
        const float hw = digits * advance / 2, hh = glyphH / 2;
        int off = 0, sampled = 0;
        for (float dy = -hh; dy <= hh; dy += 3)
            for (float dx = -hw; dx <= hw; dx += 3) {
                ++sampled;
                const float x = nx + dx, y = ny + dy;
                if (alphaOnCanvas(tex, plate, x, y) <= 0 &&
                    alphaOnCanvas(tex, failed, x - 20, y) <= 0)
                    ++off;
            }
        EXPECT_EQ(off, 0) << digits << " digits: " << off << " of " << sampled
                          << " points of the number off its plate";
    }
}

}  // namespace

namespace {

// One number of a glyph's line in a bitmap font's text ("xadvance", "width", ...); -1 if absent.
float glyphField(const std::string& fnt, int id, const char* key) {
    const std::string tag = "char id=" + std::to_string(id) + " ";
    const auto at = fnt.find(tag);
    if (at == std::string::npos) return -1;
    const std::string line = fnt.substr(at, fnt.find('\n', at) - at);
    const auto k = line.find(std::string(" ") + key + "=");
    return k == std::string::npos ? -1.f : std::stof(line.substr(k + std::strlen(key) + 2));
}

// Lower-left corner (canvas, y up) of a frame's trimmed picture.
void trimmedCorner(const FrameInfo& f, float& x, float& y) {
    x = f.srcW / 2 + f.offX - f.w / 2;
    y = f.srcH / 2 + f.offY - f.h / 2;
}

TEST_F(GeneratedResources, GiftPictureLiesOnItsNotice) {
    // The gift dialog shows an item's whole picture ("p11-NN.png", its canvas) with its centre a
    // fifth of the canvas in from the notice's lower-left corner; the drawn tile must lie on the
    // notice, not hang over its edge.
    Image props = readPng(resourceDir() + "/props.png"), tmp = readPng(resourceDir() + "/tmp.png");
    ASSERT_FALSE(props.empty());
    ASSERT_FALSE(tmp.empty());
    const FrameInfo& notice = frames_->at("p28-05.png");
    float nx, ny;
    trimmedCorner(notice, nx, ny);
    for (int picture = 8; picture <= 13; ++picture) {
        char name[24];
        std::snprintf(name, sizeof name, "p11-%02d.png", picture);
        const FrameInfo& item = frames_->at(name);
        // Canvas point of the item's canvas origin, on the notice's canvas.
        const float ox = nx + item.srcW / 5 - item.srcW / 2,
                    oy = ny + item.srcH / 5 - item.srcH / 2;
        int drawn = 0, off = 0;
        for (float y = 0; y < item.srcH; y += 2)
            for (float x = 0; x < item.srcW; x += 2) {
                if (alphaOnCanvas(tmp, item, x, y) <= 0) continue;
                ++drawn;
                if (alphaOnCanvas(props, notice, ox + x, oy + y) <= 0) ++off;
            }
        EXPECT_GT(drawn, 500) << name;
        EXPECT_EQ(off, 0) << name << ": " << off << " of " << drawn
                          << " drawn points off the notice";
    }
}

TEST_F(GeneratedResources, ResultRewardLabelsKeepClearOfThePlates) {
    // The result page writes "+ N" (N = 0 to 3 stars) in Yasong64 centred on the right edge of
    // the coin and the gem plates: each label lies between its plate and the next plate, and
    // the gem's inside the panel.
    const std::string fnt = readText(resourceDir() + "/Yasong64.fnt");
    ASSERT_FALSE(fnt.empty());
    const FrameInfo& coin = frames_->at("p35-08.png");
    const FrameInfo& gem = frames_->at("p35-09.png");
    const FrameInfo& panel = frames_->at("p10-01.png");
    float cx, cy, gx, gy, px, py;
    trimmedCorner(coin, cx, cy);
    trimmedCorner(gem, gx, gy);
    trimmedCorner(panel, px, py);
    const float prefix = glyphField(fnt, '+', "xadvance") + glyphField(fnt, ' ', "xadvance");
    ASSERT_GT(prefix, 0);
    for (int stars = 0; stars <= 3; ++stars) {
        const int d = '0' + stars;
        const float width =
            prefix + std::max(glyphField(fnt, d, "xadvance"),
                              glyphField(fnt, d, "xoffset") + glyphField(fnt, d, "width"));
        SCOPED_TRACE("+ " + std::to_string(stars));
        const float coinLabel = cx + coin.w + coin.w / 2, gemLabel = gx + gem.w + gem.w / 2;
        EXPECT_GE(coinLabel - width / 2, cx + coin.w);
        EXPECT_LE(coinLabel + width / 2, gx);
        EXPECT_GE(gemLabel - width / 2, gx + gem.w);
        EXPECT_LE(gemLabel + width / 2, px + panel.w);
    }
}

TEST_F(GeneratedResources, LostDialogBarFramesTheLevelPlate) {
    // The bar that carries the level number (p16-02, moved 20 right) lies round the "Level"
    // plate (p16-01), which shows through it uncovered: the bar may meet the plate's outline,
    // never lie over the plate inside it.
    Image tex = readPng(resourceDir() + "/tmp.png");
    ASSERT_FALSE(tex.empty());
    const FrameInfo& plate = frames_->at("p16-01.png");
    const FrameInfo& bar = frames_->at("p16-02.png");
    float x0, y0;
    trimmedCorner(plate, x0, y0);
    const float x1 = x0 + plate.w, y1 = y0 + plate.h;
    auto inside = [&](float x, float y) {
        for (float dy : {-2.f, 0.f, 2.f})
            for (float dx : {-2.f, 0.f, 2.f})
                if (alphaOnCanvas(tex, plate, x + dx, y + dy) < 255) return false;
        return true;
    };
    int solid = 0, covered = 0;
    for (float y = y0; y < y1; y += 2)
        for (float x = x0; x < x1; x += 2) {
            if (!inside(x, y)) continue;
            ++solid;
            if (alphaOnCanvas(tex, bar, x - 20, y) > 0) ++covered;
        }
    EXPECT_GT(solid, 1000);
    EXPECT_EQ(covered, 0) << covered << " of " << solid << " points of the plate under the bar";
    // 4 points out from the plate's straight edges and from the middle of its round ends.
    int ring = 0, open = 0;
    auto onBar = [&](float x, float y) {
        ++ring;
        if (alphaOnCanvas(tex, bar, x - 20, y) <= 0) ++open;
    };
    for (float x = x0 + plate.h / 2; x <= x1 - plate.h / 2; x += 2) {
        onBar(x, y0 - 4);
        onBar(x, y1 + 4);
    }
    for (float y = y0 + plate.h / 4; y <= y1 - plate.h / 4; y += 2) {
        onBar(x0 - 4, y);
        onBar(x1 + 4, y);
    }
    EXPECT_EQ(open, 0) << open << " of " << ring << " points round the plate off the bar";
}

}  // namespace

namespace {

TEST_F(GeneratedResources, BarLockHangsWholeInItsTileClearOfMostOfTheCount) {
    // On the play page's bar a locked item's lock (anchor at its top middle) hangs from a third
    // of the tile in from its left edge and a fifth down from its middle, and swings to 45
    // degrees either way; the item's count (Yasong32) is centred a quarter of the tile left of
    // and below its middle, plus 5. The lock must stay whole above the tiles' bottom, where the
    // bar's clip ends, and at rest keep off all of the count's digit but its lower-left quarter.
    Image props = readPng(resourceDir() + "/props.png");
    ASSERT_FALSE(props.empty());
    const std::string fnt = readText(resourceDir() + "/Yasong32.fnt");
    const auto lh = fnt.find("lineHeight=");
    ASSERT_NE(lh, std::string::npos);
    const float lineHeight = std::stof(fnt.substr(lh + 11));
    const FrameInfo& tile = frames_->at("p8-04.png");
    const FrameInfo& lock = frames_->at("p29-09.png");
    const float bx = 0, by = 0;  // the tile's middle
    const float px = bx - tile.w / 3, py = by - tile.h / 5;
    // The digit "0" of the count, as drawn.
    const float cx = bx - tile.w / 4 + 5, cy = by - tile.h / 4 + 5;
    const float advance = glyphField(fnt, '0', "xadvance"), xo = glyphField(fnt, '0', "xoffset");
    const float gw = glyphField(fnt, '0', "width"), gh = glyphField(fnt, '0', "height");
    const float labelW = std::max(advance, xo + gw);
    const float dx0 = cx - labelW / 2 + xo,
                dy1 = cy + lineHeight / 2 - glyphField(fnt, '0', "yoffset");
    const float dx1 = dx0 + gw, dy0 = dy1 - gh;
    for (float degrees : {-45.f, 0.f, 45.f}) {
        SCOPED_TRACE(degrees);
        const float a = degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
        int drawn = 0, below = 0, overDigit = 0;
        for (float v = 0.5f; v < lock.srcH; v += 1)
            for (float u = 0.5f; u < lock.srcW; u += 1) {
                if (alphaOnCanvas(props, lock, u, v) <= 0) continue;
                ++drawn;
                // Clockwise rotation about the anchor, as the engine turns a node.
                const float ox = u - lock.srcW / 2, oy = v - lock.srcH;
                const float x = px + ox * c + oy * s, y = py - ox * s + oy * c;
                if (y < by - tile.h / 2) ++below;
                // Only the lower-left quarter of the digit may lie under the lock.
                const bool upperOrRight = y >= (dy0 + dy1) / 2 || x >= (dx0 + dx1) / 2;
                if (x >= dx0 && x < dx1 && y >= dy0 && y < dy1 && upperOrRight) ++overDigit;
            }
        EXPECT_GT(drawn, 200);
        EXPECT_EQ(below, 0) << below << " of " << drawn << " points of the lock cut off";
        if (degrees == 0.f) {
            EXPECT_EQ(overDigit, 0) << overDigit << " points of the lock over the count";
        }
    }
}

}  // namespace

namespace {

// Right end (x from the picture's centre) of a right-aligned caption in a picture's "lines".
float captionRightEnd(const Picture& p, const std::string& text) {
    const std::string lines = paramStr(p.params, "lines", "");
    const auto at = lines.find(text + ",");
    return at == std::string::npos ? NAN : std::stof(lines.substr(at + text.size() + 1));
}

TEST_F(GeneratedResources, ResultScoresStayInsideTheInfoPanel) {
    // The result page centres the score (Yasong64) at a third of the info panel's width right
    // of its middle, less 10, and 5 up; the best score as far right, its line height less 10
    // down. Every digit of scores up to six digits must lie inside the panel's border, right of
    // its caption, and the two numbers must not touch.
    const std::string fnt = readText(resourceDir() + "/Yasong64.fnt");
    const auto lhAt = fnt.find("lineHeight=");
    ASSERT_NE(lhAt, std::string::npos);
    const float lh = std::stof(fnt.substr(lhAt + 11));
    const FrameInfo& info = frames_->at("p14-01.png");
    const Picture* pic = layout_->picture("p14-01.png");
    ASSERT_NE(pic, nullptr);
    const float border = paramNum(pic->params, "border", 0);
    const float scoreCaption = captionRightEnd(*pic, "Score"),
                bestCaption = captionRightEnd(*pic, "Best");
    ASSERT_FALSE(std::isnan(scoreCaption));
    ASSERT_FALSE(std::isnan(bestCaption));
    float ix, iy;
    trimmedCentre(info, ix, iy);
    const float left = ix - info.w / 2 + border, right = ix + info.w / 2 - border;
    const float bottom = iy - info.h / 2 + border;
    for (int digits = 1; digits <= 6; ++digits)
        for (int d = '0'; d <= '9'; ++d) {
            const float adv = glyphField(fnt, d, "xadvance"), xo = glyphField(fnt, d, "xoffset");
            const float gw = glyphField(fnt, d, "width"), gh = glyphField(fnt, d, "height");
            const float yo = glyphField(fnt, d, "yoffset");
            ASSERT_GT(adv, 0);
            // The label's box as the engine lays out a line, and the digits drawn in it.
            const float width = std::max(digits * adv, (digits - 1) * adv + xo + gw);
            const float x = ix + info.w / 3 - 10;
            const float inkLeft = x - width / 2 + std::min(0.f, xo),
                        inkRight = x - width / 2 + (digits - 1) * adv + xo + gw;
            const float scoreY = iy + 5, bestY = iy - lh + 10;
            const float scoreInkBottom = scoreY + lh / 2 - yo - gh,
                        bestInkTop = bestY + lh / 2 - yo, bestInkBottom = bestInkTop - gh;
            SCOPED_TRACE(std::string(static_cast<size_t>(digits), static_cast<char>(d)));
            EXPECT_GE(inkLeft, left);
            EXPECT_LE(inkRight, right);
            EXPECT_GT(inkLeft, ix + std::max(scoreCaption, bestCaption));
            EXPECT_GT(scoreInkBottom, bestInkTop);
            EXPECT_GE(bestInkBottom, bottom);
        }
}

TEST_F(GeneratedResources, ResultStarsLandWholeOnTheStarBar) {
    // The result page's stars (p34-10, full size once landed) stop at (-w/3 + 10, -7) unturned,
    // (0, 17) turned 40 degrees and (w/3 - 9, -7) turned 32 degrees from the star bar's middle
    // (w its width). Every drawn point of each must lie on the bar, 3 in from its edge.
    Image tex = readPng(resourceDir() + "/tmp.png");
    ASSERT_FALSE(tex.empty());
    const FrameInfo& bar = frames_->at("p14-04.png");
    const FrameInfo& star = frames_->at("p34-10.png");
    float bx, by;
    trimmedCentre(bar, bx, by);
    const struct {
        float dx, dy, degrees;
    } landed[] = {{-bar.w / 3 + 10, -7, 0}, {0, 17, 40}, {bar.w / 3 - 9, -7, 32}};
    for (const auto& l : landed) {
        SCOPED_TRACE(l.degrees);
        const float a = l.degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
        int drawn = 0, off = 0;
        for (float v = 0.5f; v < star.srcH; v += 1)
            for (float u = 0.5f; u < star.srcW; u += 1) {
                if (alphaOnCanvas(tex, star, u, v) <= 0) continue;
                ++drawn;
                // Clockwise about the star's middle, as the engine turns a node.
                const float ox = u - star.srcW / 2, oy = v - star.srcH / 2;
                const float x = bx + l.dx + ox * c + oy * s, y = by + l.dy - ox * s + oy * c;
                bool on = true;
                for (const auto& [ex, ey] :
                     {std::pair{-3.f, 0.f}, {3.f, 0.f}, {0.f, -3.f}, {0.f, 3.f}})
                    on = on && alphaOnCanvas(tex, bar, x + ex, y + ey) > 0;
                if (!on) ++off;
            }
        EXPECT_GT(drawn, 2000);
        EXPECT_EQ(off, 0) << off << " of " << drawn << " points of the star off the bar";
    }
}

}  // namespace

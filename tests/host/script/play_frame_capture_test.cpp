// The recorded play-page frame: the real game mid-cascade, drawn headless at 720 x 1280 and
// recorded from the renderer; replaying the list into a fresh frame buffer must give the
// frame the game drew, pixel for pixel, with either set of row loops.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "headless/headless_driver.h"
#include "layout/zen_layout.h"
#include "layout/zen_plist.h"
#include "script/play_frame_capture.h"
#include "support/data_folder.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"
#include "trellis/services/file_utils.h"

namespace {

using trellis::DrawList;

class PlayFrameCapture : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::string(POMARIA_RESOURCE_DIR) + "/play.plist"))
            GTEST_SKIP() << "no generated resources in " << POMARIA_RESOURCE_DIR;
        trellis::FileUtils::shared().setResourceRoot(POMARIA_RESOURCE_DIR);
        folder_ = std::make_unique<pomaria::testing::ScopedDataFolder>("play-frame");
        driver_ = std::make_unique<pomaria::host::HeadlessDriver>(trellis::Size{720.f, 1280.f});
    }
    void TearDown() override {
        driver_.reset();
        folder_.reset();
        ZenPositionsOfPlist::shareZenPositionsOfPlist()->removeAll();
        trellis::SpriteFrameCache::shared().removeAll();
    }

    // The list replayed into a fresh frame of the recorded size with the given row loops.
    static std::vector<uint8_t> replay(const DrawList& list, trellis::RowLoops loops) {
        const trellis::RowLoops before = trellis::Renderer::rowLoops();
        trellis::Renderer::setRowLoops(loops);
        trellis::FrameBuffer frame(list.frameWidth(), list.frameHeight());
        trellis::Renderer renderer(frame, list.designViewport());
        list.replay(renderer);
        trellis::Renderer::setRowLoops(before);
        const size_t bytes = static_cast<size_t>(frame.width()) * frame.height() * 4;
        return {frame.data(), frame.data() + bytes};
    }

    // The number of bytes where two frames differ.
    static size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }

    std::unique_ptr<pomaria::testing::ScopedDataFolder> folder_;
    std::unique_ptr<pomaria::host::HeadlessDriver> driver_;
};

TEST_F(PlayFrameCapture, RecordsAFullFrameMidCascade) {
    pomaria::host::CapturedPlayFrame captured;
    std::string error;
    ASSERT_TRUE(pomaria::host::capturePlayFrame(*driver_, captured, error)) << error;
    const DrawList& list = captured.list;
    EXPECT_EQ(list.frameWidth(), 720);
    EXPECT_EQ(list.frameHeight(), 1280);
    ASSERT_FALSE(list.commands().empty());
    EXPECT_EQ(list.commands().front().kind, DrawList::Kind::Clear);
    EXPECT_EQ(list.count(DrawList::Kind::Clear), 1u);
    // 81 cells of fruit and squares at least, the HUD and the particles on top.
    EXPECT_GT(list.count(DrawList::Kind::Quad), 81u + static_cast<size_t>(captured.particles));
    EXPECT_GT(captured.particles, 0);
    // Every quad's texture is held by the list, in the game's texture format.
    for (const DrawList::Command& c : list.commands()) {
        if (c.kind != DrawList::Kind::Quad) continue;
        ASSERT_NE(c.quad.texture, nullptr);
        EXPECT_GT(c.quad.texture->referenceCount(), 0u);
    }
    // The stopped recorder takes no more calls.
    const size_t recorded = list.commands().size();
    driver_->stepFrame();
    EXPECT_EQ(list.commands().size(), recorded);
    EXPECT_EQ(driver_->renderer()->recorder(), nullptr);
}

TEST_F(PlayFrameCapture, ReplayGivesTheFrameTheGameDrew) {
    pomaria::host::CapturedPlayFrame captured;
    std::string error;
    ASSERT_TRUE(pomaria::host::capturePlayFrame(*driver_, captured, error)) << error;
    ASSERT_EQ(captured.pixels.size(), size_t{720} * 1280 * 4);
    // The frame is not blank: the clear colour is not all there is.
    size_t lit = 0;
    for (size_t i = 0; i < captured.pixels.size(); i += 4)
        lit += captured.pixels[i] | captured.pixels[i + 1] | captured.pixels[i + 2];
    EXPECT_GT(lit, captured.pixels.size() / 8);
    EXPECT_EQ(differing(replay(captured.list, trellis::RowLoops::Best), captured.pixels), 0u);
    EXPECT_EQ(differing(replay(captured.list, trellis::RowLoops::Baseline), captured.pixels), 0u);
}

}  // namespace

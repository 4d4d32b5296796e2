/*
 * Brings the real game to a repeatable frame in the middle of a cascade and copies out both the
 * draw calls and the pixels of that frame. capturePlayFrame prepares the save record, opens the
 * page on the board cascadingBoard lays, makes one swipe and steps frames until liveParticles sees
 * removal particles. The order is fixed: the record and the preset come before the page is
 * created, and the recorder is attached for a single frame.
 */
#include "script/play_frame_capture.h"

#include "app/PageData.h"
#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "pages/play/Page_play.h"
#include "scene/ZenScene.h"
#include "support/zen_init.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/render/renderer.h"

namespace pomaria::host {

namespace {

constexpr int kSide = 9;
constexpr int kLevel = 91;
constexpr int kMaxFrames = 60 * 10;  // a swap that shows no particles in ten seconds is a fault
constexpr int kSpreadFrames = 8;     // frames after the first particles before the recording

// Live particles among the board layer's removal effects.
int liveParticles(const Page_play& page) {
    int n = 0;
    for (trellis::Node* child : page.boardLayer->children()) {
        if (auto* system = dynamic_cast<trellis::ParticleSystem*>(child))
            n += system->particleCount();
    }
    return n;
}

}  // namespace

void cascadingBoard(Page_play& page) {
    // A step right adds 2 and a step down adds 1, modulo 3, so no two neighbours match: row 0
    // begins 3, 5, 4 and column 0 begins 3, 4, 5.
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            page.board->cells[r][c] = {3 + (r + 2 * c) % 3, Page_boardData::kFruit};
    page.board->cells[4][0].kind = page.board->cells[4][1].kind = page.board->cells[5][2].kind = 0;
    page.board->cells[3][2].kind = page.board->cells[4][3].kind = page.board->cells[4][4].kind = 1;
}

bool capturePlayFrame(HeadlessDriver& driver, CapturedPlayFrame& out, std::string& error) {
    for (const char* sheet :
         {"main.plist", "play.plist", "tmp.plist", "props.plist", "particle.plist"})
        zen_reg_plist(sheet, -1, -1);
    zen_init();  // the game's texture format (RGBA 4444) and layout
    PageData::shareInstance()->reset();
    PageData::intField(PageData::kCurrentLevel) = kLevel;
    PageData::levelEntry(PageData::kLevelBoardSize, kLevel) = kSide;
    PageData::levelEntry(PageData::kLevelMoves, kLevel) = 20;
    PageData::levelEntry(PageData::kLevelGoal, kLevel) = 1;
    PageData::intField(PageData::kUnlockedItems) = 0x7F;
    Page_play::setBoardPreset(cascadingBoard);
    ZenScene* scene = Page_play::__scene1();
    Page_play* page = Page_play::of(scene);
    // The preset is shared by the whole class, so it is cleared ahead of the null check and no
    // later page gets this board.
    Page_play::setBoardPreset(nullptr);
    if (!page) {
        error = "the play page did not open";
        return false;
    }
    driver.director().runWithScene(scene);
    driver.enableRendering();
    driver.advance(4.5);  // drop-in and banner

    const trellis::Vec2 from = page->cellCentre(5, 2);
    const trellis::Vec2 to = from + trellis::Vec2(0.f, page->GetSMallSize().height);
    driver.touchDown(0, from);
    driver.stepFrame();
    driver.touchMove(0, to);
    driver.stepFrame();
    driver.touchUp(0, to);
    int frames = 0;
    while (liveParticles(*page) == 0 && frames < kMaxFrames) frames += driver.stepFrames(1);
    if (liveParticles(*page) == 0) {
        error = "the swap showed no removal particles";
        return false;
    }
    driver.stepFrames(kSpreadFrames);
    if (page->isWaitingForPlayer()) {
        error = "the cascade ended before the recording";
        return false;
    }

    trellis::Renderer* renderer = driver.renderer();
    // out.list belongs to the caller, so the recorder is detached right after the one frame it is
    // to hold.
    renderer->setRecorder(&out.list);
    driver.stepFrame();
    renderer->setRecorder(nullptr);
    out.particles = liveParticles(*page);
    const trellis::FrameBuffer& frame = *driver.frameBuffer();
    // The cast widens the product before it can overflow int: 720 x 1280 at four bytes a pixel is
    // 3,686,400 bytes.
    const size_t bytes = static_cast<size_t>(frame.width()) * frame.height() * 4;
    out.pixels.assign(frame.data(), frame.data() + bytes);
    return true;
}

}  // namespace pomaria::host

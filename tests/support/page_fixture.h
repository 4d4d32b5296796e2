// The fixture of the page tests: the generated resources, a fresh data folder and store, a
// headless driver at the design size, the launch's sheets, the framework's initialisation and a
// fresh record; helpers that open a play page on a board of the test's choice, run touches on
// it, and read what the running page shows, plays and says.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "app/PageData.h"
#include "headless/headless_driver.h"
#include "layout/zen_plist.h"
#include "pages/play/Page_play.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "support/data_folder.h"
#include "support/zen_init.h"
#include "trellis/nodes/sprite.h"
#include "trellis/nodes/sprite_frame.h"
#include "trellis/services/audio_engine.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/message_box.h"

namespace pomaria::testing {

/// The side of a play page's cell in design points: the size of "p7-01.png1".
inline constexpr float kCell = 76.f;

/// A board as rows of characters: '0' to '9' a kind, '#' a hole.
using Rows = std::vector<std::string>;

/// Kinds 3, 4 and 5 laid so that no three in a row or column agree; tests draw their pieces
/// over it with kinds 0 to 2.
inline Rows filler(int n) {
    Rows rows(n, std::string(n, '3'));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) rows[r][c] = static_cast<char>('3' + (r + 2 * c) % 3);
    return rows;
}

/// 0 0 X in row 3 with a 0 below X: swiping (4, 2) up makes a line of three in row 3.
inline Rows rowThreeLine(int n = 6) {
    Rows rows = filler(n);
    rows[3][0] = rows[3][1] = rows[4][2] = '0';
    return rows;
}

/// Lays rows on the page's board and takes every ice layer away.
inline void applyRows(Page_play& page, const Rows& rows) {
    Page_boardData& b = *page.board;
    for (int r = 0; r < page.boardSize; ++r) {
        for (int c = 0; c < page.boardSize; ++c) {
            const char ch = rows[r][c];
            b.cells[r][c].mark = ch == '#' ? Page_boardData::kHole : Page_boardData::kFruit;
            b.cells[r][c].kind = ch == '#' ? 0 : ch - '0';
        }
    }
    std::fill(std::begin(page.iceLayers), std::end(page.iceLayers), 0);
}

/// The folder screenshots go to: the one the environment variable names, or folder under the
/// system's temporary folder; made when missing.
inline std::string shotFolder(const char* variable, const char* folder) {
    const char* set = std::getenv(variable);
    std::filesystem::path path =
        set && *set ? std::filesystem::path(set) : std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(path);
    return path.string();
}

class PageFixture : public ::testing::Test {
protected:
    /// folderPrefix names the test's data folder; the tests skip when the generated resource
    /// probe is absent.
    PageFixture(std::string folderPrefix, std::string probe)
        : folderPrefix_(std::move(folderPrefix)), probe_(std::move(probe)) {}

    void SetUp() override {
        if (!std::filesystem::exists(std::string(POMARIA_RESOURCE_DIR) + "/" + probe_))
            GTEST_SKIP() << "no generated resources in " << POMARIA_RESOURCE_DIR;
        trellis::FileUtils::shared().setResourceRoot(POMARIA_RESOURCE_DIR);
        folder_ = std::make_unique<ScopedDataFolder>(folderPrefix_);
        driver_ = std::make_unique<host::HeadlessDriver>();
        for (const char* sheet : AppDelegate::kSheets) zen_reg_plist(sheet, -1, -1);
        zen_init();
        PageData::shareInstance()->reset();
        trellis::recordingAudioEngine().clear();
        trellis::headlessMessageBox().clear();
        trellis::headlessMessageBox().setEcho(false);
    }
    void TearDown() override {
        Page_play::setBoardPreset(nullptr);
        driver_.reset();
        folder_.reset();
        trellis::headlessMessageBox().setEcho(true);
        ZenPositionsOfPlist::shareZenPositionsOfPlist()->removeAll();
        trellis::SpriteFrameCache::shared().removeAll();
    }

    /// Gives the current level side n, the moves and the goal, lays rows (null: the generated
    /// board) and then extra on every play page made from now on, runs a new play page (as the
    /// first scene, or in place of the running one) and its first frame; the page made (which
    /// that frame may already have left).
    Page_play* openPlay(int level, int n, int moves, int goal, const Rows* rows,
                        std::function<void(Page_play&)> extra) {
        PageData::intField(PageData::kCurrentLevel) = level;
        PageData::levelEntry(PageData::kLevelBoardSize, level) = n;
        PageData::levelEntry(PageData::kLevelMoves, level) = moves;
        PageData::levelEntry(PageData::kLevelGoal, level) = goal;
        const std::optional<Rows> board = rows ? std::optional<Rows>(*rows) : std::nullopt;
        Page_play::setBoardPreset([board, extra = std::move(extra)](Page_play& page) {
            if (board) applyRows(page, *board);
            if (extra) extra(page);
        });
        ZenScene* scene = Page_play::__scene1();
        Page_play* page = Page_play::of(scene);  // before the frame, which may end the scene
        if (driver_->runningScene())
            driver_->director().replaceScene(scene);
        else
            driver_->director().runWithScene(scene);
        driver_->stepFrame();
        return page;
    }
    /// Lets the drop-in and the banner of a page just opened finish, and forgets their sounds.
    Page_play* settleOpening(Page_play* page) {
        driver_->advance(4.5);
        trellis::recordingAudioEngine().clear();
        return page;
    }

    /// A finger on the centre of (row, col) slides by (dCol, dRow) cells in steps moves, one
    /// frame apart.
    void swipe(Page_play& page, int row, int col, float dCol, float dRow, int steps = 4) {
        const trellis::Vec2 from = page.cellCentre(row, col);
        const trellis::Vec2 to = from + trellis::Vec2(dCol * kCell, -dRow * kCell);
        driver_->touchDown(0, from);
        for (int i = 1; i <= steps; ++i) {
            driver_->stepFrame();
            driver_->touchMove(0, from + (to - from) * (static_cast<float>(i) / steps));
        }
        driver_->stepFrame();
        driver_->touchUp(0, to);
    }

    /// A finger taps the centre of node's picture (a button's item sprite when it has one).
    void tapPicture(trellis::Node* node) {
        ASSERT_NE(node, nullptr);
        if (auto* button = dynamic_cast<ZenMenu*>(node))
            if (trellis::Node* item = button->getMenuItemSprite()) node = item;
        const trellis::Size size = node->contentSize();
        driver_->tap(node->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f}));
    }

    /// The page layer of the running scene, or null when it is not a P.
    template <class P>
    P* running() const {
        auto* scene = dynamic_cast<ZenScene*>(driver_->runningScene());
        return scene ? dynamic_cast<P*>(scene->getSceneLayer()) : nullptr;
    }
    /// The name of the running scene; empty when it is not a page scene.
    std::string runningName() const {
        auto* scene = dynamic_cast<ZenScene*>(driver_->runningScene());
        return scene ? scene->getSceneName() : "";
    }

    /// The moves left in the record.
    static int movesLeft() { return PageData::intField(PageData::kMovesLeft); }
    /// The sound effects played since the last clear, in order.
    static std::vector<std::string> effects() {
        return trellis::recordingAudioEngine().effectsPlayed();
    }
    /// How many times s stands in v.
    static int count(const std::vector<std::string>& v, const std::string& s) {
        return static_cast<int>(std::count(v.begin(), v.end(), s));
    }
    /// The texts of the message boxes shown since the last clear, in order.
    static std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const auto& box : trellis::headlessMessageBox().records()) texts.push_back(box.text);
        return texts;
    }
    /// True when node is a sprite showing frame (a design frame name falls back to its picture).
    static bool shows(trellis::Node* node, const std::string& frame) {
        auto* sprite = dynamic_cast<trellis::Sprite*>(node);
        trellis::SpriteFrame* f =
            trellis::SpriteFrameCache::shared().spriteFrameByName(frame, true);
        if (!f && !frame.empty())
            f = trellis::SpriteFrameCache::shared().spriteFrameByName(
                frame.substr(0, frame.size() - 1), true);
        return sprite && f && sprite->isFrameDisplayed(f);
    }

    std::unique_ptr<ScopedDataFolder> folder_;
    std::unique_ptr<host::HeadlessDriver> driver_;

private:
    std::string folderPrefix_;
    std::string probe_;
};

}  // namespace pomaria::testing

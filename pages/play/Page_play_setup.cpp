// The play page's setup and layout: members, board generation, the display, the board area
// with its squares and ice, the first drop-in, the ready-go banner and the page's timers.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/PageData.h"
#include "layout/ZenLayerRect.h"
#include "layout/zen_plist.h"
#include "pages/play/Page_play.h"
#include "pages/play/play_pictures.h"
#include "scene/ZenMenu.h"
#include "scene/ZenScene.h"
#include "scene/ZenScrollView.h"
#include "services/zen_ad.h"
#include "support/zen_init.h"
#include "support/zen_random.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/base/log.h"
#include "trellis/core/director.h"
#include "trellis/nodes/label.h"
#include "trellis/nodes/progress_timer.h"
#include "trellis/nodes/sprite.h"

using trellis::CallFunc;
using trellis::DelayTime;
using trellis::MoveTo;
using trellis::Sequence;
using trellis::Vec2;

namespace {

// The preset is shared by all pages and lives in a function-local static built at the first call.
// setBoardPreset replaces it and init runs it, so a change has no effect on a page already
// initialised. An empty function means no preset, which init tests for.
std::function<void(Page_play&)>& boardPreset() {
    static std::function<void(Page_play&)> preset;
    return preset;
}

constexpr trellis::Color3B kLabelTint{247, 217, 13};
constexpr const char* kPanelFrame = "p5-02.png1";  // most of the display is placed from it
// init clamps a level's board side to this range. GetTopSize has offsets for 6, 7 and 8 and treats
// any other side as 9, so widening the range needs a new offset there too.
constexpr int kFirstBoardSide = 6;
constexpr int kLastBoardSide = 9;

trellis::LabelBMFont* hudLabel(int value, const char* font) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    trellis::LabelBMFont* label = trellis::LabelBMFont::create(text, font);
    if (label) label->setColor(kLabelTint);
    return label;
}

}  // namespace

// The constructor registers the page with PageData and the destructor withdraws the same pointer,
// so the two calls must stay paired. The level's state is set in resetMembers, which init calls
// first.
Page_play::Page_play() {
    pendingProps.clear();
    glowCells.clear();
    scorePopups.clear();
    posA = Vec2(0.f, 0.f);
    posB = Vec2(0.f, 0.f);
    zen_srand_now();
    PageData::setshareData2(this);
}

Page_play::~Page_play() {
    PageData::withdrawshareData2(this);
}

Page_play* Page_play::of(ZenScene* scene) {
    return scene ? dynamic_cast<Page_play*>(scene->getSceneLayer()) : nullptr;
}

void Page_play::setBoardPreset(std::function<void(Page_play&)> preset) {
    boardPreset() = std::move(preset);
}

int Page_play::level() {
    return PageData::intField(PageData::kCurrentLevel);
}

int Page_play::kindCount() const {
    // Levels count from 1, and integer division adds one kind every 30 levels: level 30 gives 29 /
    // 30 + 3 = 3, level 31 gives 30 / 30 + 3 = 4.
    return (level() - 1) / 30 + 3;
}

void Page_play::resetMembers() {
    lastBarTag = 0;
    ignoreMove = false;
    posA = posB = Vec2(0.f, 0.f);
    rowA = rowB = colB = 0;
    swapStarted = false;
    fallingCount = 0;
    // The ordinary level is 1, not 0: makeSpecial looks for a cell holding exactly 1, and
    // Upgradeprop adds 1 to reach the first special level, 2.
    std::fill(std::begin(specialLevel), std::end(specialLevel), 1);
    std::fill(std::begin(propMark), std::end(propMark), 0);
    std::fill(std::begin(effectKind), std::end(effectKind), 0);
    std::fill(std::begin(iceLayers), std::end(iceLayers), 0);
    std::fill(std::begin(previewMark), std::end(previewMark), 0);
    pendingProps.clear();
    glowCells.clear();
    inputEnabled = true;
    previewMode = false;
    scorePopups.clear();
    firstRefill = false;
    scoreGroups = 0;
    score = 0;
    scoreFactor = 1;
    stars = 0;
    std::fill(std::begin(starPending), std::end(starPending), true);
    bonusPhase = false;
    // The moves left are kept in PageData, not in a member, and are refilled from the level table
    // here, before buildHud reads them for the label.
    PageData::intField(PageData::kMovesLeft) = PageData::levelEntry(PageData::kLevelMoves, level());
}

// The order matters: the board must exist before the ice and the preset change it, both must be
// done before AddBgsquare draws the cells, and hudLayer and boardLayer must exist before the calls
// that add children to them.
bool Page_play::init() {
    resetMembers();
    schedule(&Page_play::TimeCallFun, 5.0f);

    const int side = PageData::levelEntry(PageData::kLevelBoardSize, level());
    boardSize = std::clamp(side, kFirstBoardSide, kLastBoardSide);
    if (boardSize != side)
        trellis::logErrorf("ZenZen", "Page_play: level %d has board side %d; playing %d", level(),
                           side, boardSize);
    board = std::make_unique<Page_boardData>(boardSize);
    board->Map(kindCount());
    if (PageData::levelEntry(PageData::kLevelGoal, level()) == 3) Randice();
    if (boardPreset()) boardPreset()(*this);

    setTouchMode(trellis::TouchMode::OneByOne);
    setTouchEnabled(true);

    buildHud();
    LoadProp(hudPanel.get(), hudLayer.get(), hudLayer->findChildByTag(kTagPropBacking));
    buildLevelBadge();
    addProcess();
    buildBoardArea();
    AddBgsquare(boardSize * boardSize, hudPanel.get(), boardLayer.get());
    buildButtons();
    buildProgressBar();
    addButton("p5-12.png1", &Page_play::MoreApp, "MoreApp", kTagMoreAppsButton);

    schedule(&Page_play::check, 9.0f);
    // The first drop starts 0.5 s after AddBgsquare and takes 0.9 s, so the fruits land at about
    // 1.4 s and the banner follows at 1.5 s. Changing one of these delays can break that sequence.
    runAction(
        Sequence::create({DelayTime::create(1.5f), CallFunc::create(this, &Page_play::BeginTo)}));
    return true;
}

// hudLayer is created before anything can fail, because the later build steps add to it. If the
// background or the panel picture is missing, the method stops with the layer still empty;
// buildLevelBadge tests hudPanel for this case and setLabel finds no label.
void Page_play::buildHud() {
    hudLayer = trellis::RefPtr<trellis::Layer>(trellis::Layer::create());
    addChild(hudLayer.get(), 0);
    background = trellis::RefPtr<trellis::Sprite>(play_pictures::sprite("p5-01.png"));
    hudPanel = trellis::RefPtr<trellis::Sprite>(play_pictures::sprite(kPanelFrame));
    if (!background || !hudPanel) return;
    hudLayer->addChild(background.get(), 0, kTagBackground);
    hudLayer->addChild(hudPanel.get(), 10, kTagHudPanel);
    if (auto* backing = play_pictures::sprite("p5-06.png1"))
        hudLayer->addChild(backing, 0, kTagBoardBacking);
    if (auto* propBacking = play_pictures::sprite("p8-01.png1")) {
        zen_a_to_b(kPanelFrame, hudPanel.get(), "p8-01.png1", propBacking);
        hudLayer->addChild(propBacking, 10, kTagPropBacking);
    }

    const Vec2 panel = hudPanel->position();
    const trellis::Size panelSize = hudPanel->contentSize();
    if (auto* moves = hudLabel(PageData::intField(PageData::kMovesLeft), "Yasong32.fnt")) {
        moves->setPosition(panel.x + moves->contentSize().width / 4 + 10, panel.y + 12);
        hudLayer->addChild(moves, 100, kTagMovesLabel);
    }
    if (auto* target =
            hudLabel(PageData::levelEntry(PageData::kLevelTargetScore, level()), "Yasong32.fnt")) {
        target->setPosition(panel.x - panelSize.width / 3 + 60,
                            panel.y + target->contentSize().height + 33);
        hudLayer->addChild(target, 100, kTagTargetLabel);
    }
    if (auto* scoreLabel = hudLabel(score, "Yasong32.fnt")) {
        scoreLabel->setPosition(panel.x - panelSize.width / 3 + 60, panel.y + 12);
        hudLayer->addChild(scoreLabel, 100, kTagScoreLabel);
    }
    if (auto* coins = hudLabel(PageData::intField(PageData::kCoins), "Yasong32.fnt")) {
        // No node is passed here, only the returned position is used: the label goes 20 to the
        // right of it and 5 above.
        coins->setPosition(zen_a_to_b(kPanelFrame, hudPanel.get(), "p5-05.png1", nullptr) +
                           Vec2(20.f, 5.f));
        hudLayer->addChild(coins, 100, kTagCoinsLabel);
    }
    if (auto* gems = hudLabel(PageData::intField(PageData::kGems), "Yasong32.fnt")) {
        gems->setPosition(zen_a_to_b(kPanelFrame, hudPanel.get(), "p5-04.png1", nullptr) +
                          Vec2(20.f, 5.f));
        hudLayer->addChild(gems, 10, kTagGemsLabel);
    }
}

void Page_play::buildLevelBadge() {
    if (!hudPanel) return;  // the display's sheet is missing (logged when it was asked for)
    extraItemFrame = trellis::RefPtr<trellis::Sprite>(play_pictures::sprite("p8-02.png1"));
    if (extraItemFrame) {
        zen_a_to_b(kPanelFrame, hudPanel.get(), "p8-02.png1", extraItemFrame.get());
        hudLayer->addChild(extraItemFrame.get(), 10, kTagExtraItemFrame);
    }
    if (auto* badge = play_pictures::sprite("p35-07.png1")) {
        zen_a_to_b(kPanelFrame, hudPanel.get(), "p35-07.png1", badge);
        hudLayer->addChild(badge, 10);
        char text[16];
        std::snprintf(text, sizeof text, "%d ", level());
        if (auto* number = trellis::LabelBMFont::create(text, "Yasong64.fnt")) {
            number->setColor(kLabelTint);
            number->setPosition(badge->position().x + 10,
                                badge->position().y - badge->contentSize().height - 15);
            hudLayer->addChild(number, 10);
        }
    }
}

void Page_play::buildBoardArea() {
    // Only the board's cells show: fruits dropping in from above appear as they enter it.
    const trellis::Size cell = GetSMallSize();
    const Vec2 top = GetTopSize();
    const int n = boardSize;
    // GetTopSize gives the centre of cell (0, 0), so the rectangle starts half a cell further left
    // and its lower edge lies n - 1 cells and a half below that centre. With n = 6 that is 5.5
    // cell heights down; adding the height of 6 cells puts the upper edge half a cell above the
    // centre, at the top of row 0.
    ZenLayerRect* clip = ZenLayerRect::create(top.x - cell.width / 2,
                                              top.y - (n - 1) * cell.height - cell.height / 2,
                                              n * cell.width, n * cell.height);
    // Drawn above hudLayer, which is at 0, and below iceLayer, which AddBgsquare adds at 4, so the
    // ice covers the fruits.
    addChild(clip, 3);
    boardLayer = trellis::RefPtr<trellis::Layer>(trellis::Layer::create());
    clip->addChild(boardLayer.get(), 0);
}

ZenMenu* Page_play::addButton(const char* frame, void (Page_play::*handler)(ZenMenu*),
                              const char* name, int tag) {
    menu_new_selector(nullptr, 0, name, handler);
    ZenMenu* button = ZenMenu::create(nullptr, frame, this, handler);
    // A button that could not be created is returned as null, so a caller that needs its position,
    // as buildButtons does for the sound mark, must test it first.
    if (button) hudLayer->addChild(button, 0, tag);
    return button;
}

void Page_play::buildButtons() {
    addButton("p5-07.png1", &Page_play::goToIndex, "goToIndex", kTagMapButton);
    addButton("p5-08.png1", &Page_play::stopGame, "stopGame", kTagPauseButton);
    ZenMenu* sound = addButton("p5-10.png1", &Page_play::Sound, "Sound", kTagSoundButton);
    if (sound && !PageData::byteField(PageData::kSoundOn)) {
        if (auto* mark = play_pictures::sprite("p5-09.png1")) {
            mark->setPosition(sound->position());
            hudLayer->addChild(mark, 11, kTagSoundOffMark);
        }
    }
    addButton("p5-11.png1", &Page_play::Shared, "Shared", kTagShareButton);
}

void Page_play::buildProgressBar() {
    auto* track = play_pictures::sprite("p5-13.png1");
    auto* frame = play_pictures::sprite("p5-15.png1");
    auto* glow = play_pictures::sprite("p5-17.png1");
    // Track, frame and glow are needed together: if one is missing, nothing is added, neither
    // stars nor fill, and a search for kTagProgressBar finds no bar.
    if (!track || !frame || !glow) return;
    hudLayer->addChild(track, 0);
    hudLayer->addChild(frame, 1);
    hudLayer->addChild(glow, 0);
    glow->runAction(trellis::RepeatForever::create(
        Sequence::create({trellis::FadeTo::create(1.f, 255), trellis::FadeTo::create(1.f, 0)})));
    const int starTags[3] = {kTagStar1, kTagStar2, kTagStar3};
    for (int i = 0; i < 3; ++i) {
        auto* star = play_pictures::sprite("p5-16.png1");
        if (!star) continue;
        const float half = star->contentSize().width / 2;
        const float frameHalf = frame->contentSize().width / 2;
        // The outer stars touch the frame's ends from inside and the middle one sits at its
        // centre. For a frame at x = 200 that is 300 wide, with stars 40 wide, this gives 70, 200
        // and 330.
        const float x = i == 0   ? frame->position().x - frameHalf + half
                        : i == 1 ? frame->position().x
                                 : frame->position().x + frameHalf - half;
        star->setPosition(x, frame->position().y);
        star->setVisible(false);
        hudLayer->addChild(star, 2, starTags[i]);
    }
    if (auto* fill = play_pictures::sprite("p5-14.png1")) {
        auto* bar = trellis::ProgressTimer::create(fill);
        bar->setMidpoint(Vec2(0.f, 0.5f));
        bar->setBarChangeRate(Vec2(1.f, 0.f));
        bar->setPercentage(0.f);
        bar->setPosition(track->position());
        hudLayer->addChild(bar, 0, kTagProgressBar);
    }
}

// The cell size is read from the picture that AddBgsquare draws as the square, so neighbouring
// squares meet exactly and a picture of another size rescales the whole grid.
trellis::Size Page_play::GetSMallSize() const {
    return play_pictures::size("p7-01.png1");
}

// Gives the corner, not a cell centre, of a full 9 by 9 grid, whatever boardSize is: 4.5 cells
// left of and above a point 71 below the background's position. With cells 70 wide and that point
// at x = 320, the corner is at 320 - 315 = 5.
trellis::Vec2 Page_play::GetNaccTopSize() const {
    const trellis::Size cell = GetSMallSize();
    const Vec2 centre =
        (background ? background->position() : play_pictures::designCentre()) + Vec2(0.f, -71.f);
    return centre + Vec2(-4.5f * cell.width, 4.5f * cell.height);
}

// Gives the centre of cell (0, 0). Half a cell leads from the corner to that centre; a smaller
// board then moves in by half the cells it lacks, so it stays centred in the 9 by 9 area. Side 6
// lacks 3 cells and moves by 1.5 each way.
trellis::Vec2 Page_play::GetTopSize() const {
    const trellis::Size cell = GetSMallSize();
    Vec2 p = GetNaccTopSize() + Vec2(cell.width / 2, -cell.height / 2);
    if (boardSize == 7) p += Vec2(cell.width, -cell.height);
    if (boardSize == 8) p += Vec2(cell.width / 2, -cell.height / 2);
    if (boardSize == 6) p += Vec2(1.5f * cell.width, -1.5f * cell.height);
    return p;
}

// Rows count downwards while y grows upwards, hence the minus. Squares, ice, fruits and removal
// effects all take their places from here, which keeps them aligned.
trellis::Vec2 Page_play::cellCentre(int row, int col) const {
    const trellis::Size cell = GetSMallSize();
    const Vec2 top = GetTopSize();
    return {top.x + col * cell.width, top.y - row * cell.height};
}

void Page_play::AddBgsquare(int count, trellis::Node* /*panel*/, trellis::Node* layer) {
    iceLayer = trellis::RefPtr<trellis::Layer>(trellis::Layer::create());
    addChild(iceLayer.get(), 4);
    const int n = boardSize;
    for (int i = 0; i < count && i < n * n; ++i) {
        // Cells are numbered row by row: with side 6, i = 15 is row 2, column 3. The per-cell
        // arrays and the tags of fruits and ice use the same index. It depends on boardSize, which
        // therefore must not change once the cells are drawn.
        const int row = i / n, col = i % n;
        if (isHole(row, col)) continue;
        const Vec2 at = cellCentre(row, col);
        if (auto* square = play_pictures::sprite("p7-01.png1")) {
            square->setPosition(at);
            layer->addChild(square, 2);
        }
        const char* ice = iceLayers[i] == 2   ? "p7-14.png1"
                          : iceLayers[i] == 1 ? "p7-15.png1"
                                              : nullptr;
        if (!ice) continue;
        if (auto* sprite = play_pictures::sprite(ice)) {
            sprite->setPosition(at);
            iceLayer->addChild(sprite, 0, i);
        }
    }
    runAction(
        Sequence::create({DelayTime::create(0.5f), CallFunc::create(this, &Page_play::Zenload)}));
    board->EliminateTag();
    // Both passes work from the marks on the board. Creation goes before firing, so that the fruit
    // chosen to turn special has been released from removal before the firing pass walks the runs.
    InsertUpgrade();
    Propseliminate();
}

namespace {

// New-fruit pictures by kind: fruits 0 to 6, prop pieces 7 to 10, then kinds 11 to 15.
constexpr const char* kFruitPictures[16] = {"p7-02.png1", "p7-03.png1", "p7-04.png1", "p7-05.png1",
                                            "p7-06.png1", "p7-07.png1", "p7-08.png1", "p8-04.png1",
                                            "p8-05.png1", "p8-06.png1", "p8-07.png1", "p7-09.png1",
                                            "p7-10.png1", "p7-11.png1", "p7-12.png1", "p7-13.png1"};

}  // namespace

trellis::Sprite* Page_play::addFruitSprite(int kind, int row, int col, trellis::Vec2 start) {
    if (kind < 0 || kind >= static_cast<int>(std::size(kFruitPictures))) {
        trellis::logErrorf("ZenZen", "Page_play: no picture for kind %d", kind);
        return nullptr;
    }
    trellis::Sprite* fruit = play_pictures::sprite(kFruitPictures[kind]);
    if (!fruit) return nullptr;
    fruit->setPosition(start);
    // The tag is the cell index, so the cell's old fruit has to be removed before a new one is
    // added, as makeSpecial and addUpgradeprop do; otherwise two sprites share one tag.
    boardLayer->addChild(fruit, 3, row * boardSize + col);
    return fruit;
}

// Every fruit starts three cells above its place and moves for the same 0.9 s, so all land
// together. Rows 0 to 2 start outside the clip rectangle: row 2 begins one cell above row 0.
void Page_play::Zenload() {
    const int n = boardSize;
    const float h = GetSMallSize().height;
    for (int col = 0; col < n; ++col) {
        for (int row = n - 1; row >= 0; --row) {
            if (!isFruit(row, col)) continue;
            const Vec2 at = cellCentre(row, col);
            auto* fruit =
                addFruitSprite(board->cells[row][col].kind, row, col, at + Vec2(0.f, 3 * h));
            if (!fruit) continue;
            fruit->runAction(Sequence::create(
                {MoveTo::create(0.9f, at), CallFunc::create(this, &Page_play::SoundFull)}));
        }
    }
}

// The banner starts transparent at scale 0, grows to 1.8 in 1.5 s and fades out in 1 s. Visible
// then removes it, 2.5 s after the start, using the pointer passed along as data.
void Page_play::BeginTo() {
    trellis::Sprite* banner = play_pictures::sprite("p9-08.png");
    if (!banner) return;
    banner->setOpacity(0);
    banner->setScale(0.f);
    banner->setPosition(play_pictures::visibleAt(0.5f, 0.5f));
    addChild(banner, 1223);
    play_pictures::playEffect("ReadyGo.wav");
    banner->runAction(Sequence::create(
        {trellis::Spawn::create(
             {trellis::FadeTo::create(1.5f, 200), trellis::ScaleTo::create(1.5f, 1.8f)}),
         trellis::Spawn::create(
             {trellis::FadeTo::create(1.0f, 0), trellis::ScaleTo::create(1.0f, 1.8f)}),
         CallFunc::create(this, &Page_play::Visible, static_cast<void*>(banner))}));
}

void Page_play::SoundFull() {
    play_pictures::playEffect("Cascade1.wav");
}

void Page_play::SoundMunsic() {
    play_pictures::playEffect("IllegalMove.wav");
}

// Removes the node passed as data from the page itself, so it suits only direct children of the
// page, such as the banner of BeginTo. Children of boardLayer need Visible1 instead.
void Page_play::Visible(trellis::Node* /*node*/, void* data) {
    removeChild(static_cast<trellis::Node*>(data));
}

void Page_play::Visible1(trellis::Node* /*node*/, void* data) {
    boardLayer->removeChild(static_cast<trellis::Node*>(data));
}

int Page_play::LoadModel() {
    return 0;
}

// Does nothing when the label is absent, as after a buildHud that stopped early, or when the tag
// belongs to a node of another type.
void Page_play::setLabel(int tag, int value) {
    auto* label =
        dynamic_cast<trellis::LabelBMFont*>(hudLayer ? hudLayer->findChildByTag(tag) : nullptr);
    if (!label) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    label->setString(text);
}

void Page_play::onEnter() {
    trellis::Layer::onEnter();
    PageData::byteField(PageData::kShopFromPlay) = 0;
    PageData::save();
    zen_show_ad_or_moreapps(-1);
    UpdataG();
    // The count in PageData can change while the page is off the stage, so the label is written
    // again at each entry.
    setLabel(kTagMovesLabel, PageData::intField(PageData::kMovesLeft));
}

void Page_play::onExit() {
    PageData::save();
    trellis::Layer::onExit();
}

void Page_play::onBackKey() {
    zen_try_pop_scene(this);
}

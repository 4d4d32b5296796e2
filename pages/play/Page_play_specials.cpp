// Special fruits: the creation pass (a run of four or more marked cells leaves one special),
// the firing pass (specials in a run of three or more fire their clear pattern), the five
// clear patterns shared with the props, the joint firing of two swapped specials, the upgrade
// by one level, the removal effect of a cell (ice, beams, particles, sounds) and the glow that
// points out the specials every five seconds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "pages/play/Page_play.h"
#include "pages/play/play_pictures.h"
#include "scene/ZenSprite.h"
#include "support/zen_random.h"
#include "trellis/actions/instant_actions.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/nodes/particle_system.h"
#include "trellis/nodes/sprite.h"

using trellis::CallFunc;
using trellis::DelayTime;
using trellis::Sequence;
using trellis::Vec2;

namespace {

// The numbers carry meaning: levelOfRun takes the run length minus 2 as the level, specialPicture
// adds 28 to it to get the picture group, and a test for more than kOrdinary means any special.
// Renumbering would break all three.
constexpr int kOrdinary = 1;
constexpr int kLine = 2;
constexpr int kBomb = 3;
constexpr int kCross = 4;
constexpr int kColour = 5;

// The picture of a special of level (2 to 5) and fruit kind (0 to 6): "p30-01.png1" is the
// line special of kind 0. Kinds outside the fruits have no special picture.
std::string specialPicture(int level, int kind) {
    // Level 5 with kind 6 gives "p33-07.png1". An empty result tells the callers to add no sprite.
    if (level < kLine || level > kColour || kind < 0 || kind > 6) return {};
    char name[16];
    std::snprintf(name, sizeof name, "p%d-%02d.png1", 28 + level, kind + 1);
    return name;
}

// The special level a run of length cells leaves: four a line, five a bomb, six a cross,
// seven or more a colour special (eight and nine can only happen on the larger boards).
int levelOfRun(int length) {
    return length - 2 > kColour ? kColour : length - 2;
}

}  // namespace

// ----- clear patterns -----

void Page_play::clearCell(int row, int col) {
    // The five clear patterns all end here, so they can run over holes without testing for them.
    if (isHole(row, col)) return;
    const int cell = row * boardSize + col;
    // In preview the reach of a pattern is only noted in previewMark. The board, the prop marks
    // and the special levels stay as they were, so the same patterns can be shown without being
    // carried out.
    if (previewMode) {
        previewMark[cell] = 1;
        return;
    }
    if (propMark[cell] > 0) propMark[cell] -= 1;
    board->retain(row, col);
    // A special caught by a pattern goes without firing its own.
    if (specialLevel[cell] > kOrdinary) specialLevel[cell] = kOrdinary;
}

void Page_play::PremoveLine(int row) {
    for (int col = 0; col < boardSize; ++col) clearCell(row, col);
}

void Page_play::PremoveColumn(int column) {
    for (int row = 0; row < boardSize; ++row) clearCell(row, column);
}

void Page_play::PremoveBomb(int cell) {
    const int n = boardSize;
    // With side 6, cell 5 is row 0, column 5: top becomes 0 and left becomes 3, so rows 0 to 2 and
    // columns 3 to 5 go. Away from the edges the block is centred on the cell.
    const int r = cell / n, s = cell % n;
    // Always three rows and three columns: at an edge the block shifts inward.
    const int top = r == 0 ? 0 : r == n - 1 ? n - 3 : r - 1;
    const int left = s == 0 ? 0 : s == n - 1 ? n - 3 : s - 1;
    for (int row = top; row < top + 3; ++row)
        for (int col = left; col < left + 3; ++col) clearCell(row, col);
}

void Page_play::PremoveCross(int row, int column) {
    for (int k = 0; k < boardSize; ++k) {
        clearCell(row, k);
        // At k == row this would be the crossing cell, which the row part clears already. A second
        // clearCell would retain it twice and lower its prop mark twice.
        if (k != row) clearCell(k, column);
    }
}

// Clears by kind alone, regardless of distance or special level. The given cell matches itself, so
// it goes too.
void Page_play::PremoveCrossSimilar(int cell) {
    const int n = boardSize;
    const int kind = board->cells[cell / n][cell % n].kind;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col)
            if (!isHole(row, col) && board->cells[row][col].kind == kind) clearCell(row, col);
}

// ----- the creation and firing passes -----

Page_play::MarkedRun Page_play::markedRun(int row, int col, bool vertical) const {
    const int n = boardSize;
    // The run is a pair of inclusive positions along one axis, rows when vertical and columns
    // otherwise. It grows from the given cell without testing that cell's own mark, so callers
    // check isMarked first. A lone marked cell gives a length of 1.
    MarkedRun run{vertical ? row : col, vertical ? row : col};
    if (vertical) {
        while (run.first > 0 && isMarked(run.first - 1, col)) --run.first;
        while (run.last < n - 1 && isMarked(run.last + 1, col)) ++run.last;
    } else {
        while (run.first > 0 && isMarked(row, run.first - 1)) --run.first;
        while (run.last < n - 1 && isMarked(row, run.last + 1)) ++run.last;
    }
    return run;
}

// Turns one randomly picked cell of the run into a special. At least one cell must be ordinary, or
// the search for k would not end; InsertUpgrade ensures this by asking runHoldsSpecial first.
void Page_play::makeSpecial(int row, int col, bool vertical, MarkedRun run) {
    const int n = boardSize;
    const int length = run.last - run.first + 1;
    // Turns step k along the run into a cell index. With n = 6 and a vertical run from row 1 in
    // column 2, k = 3 gives (1 + 3) * 6 + 2 = 26.
    auto cellOf = [&](int k) {
        return vertical ? (run.first + k) * n + col : row * n + run.first + k;
    };
    zen_srand(0);
    int k = zen_rand_int(0, length - 1);
    while (specialLevel[cellOf(k)] != kOrdinary) k = zen_rand_int(0, length - 1);
    const int cell = cellOf(k);
    const int r = cell / n, c = cell % n;
    specialLevel[cell] = levelOfRun(length);
    board->release(r, c);  // this fruit stays while the rest of the run goes
    if (trellis::Node* old = fruitAt(cell)) boardLayer->removeChild(old);
    const std::string picture = specialPicture(specialLevel[cell], board->cells[r][c].kind);
    if (trellis::Sprite* sprite = picture.empty() ? nullptr : play_pictures::sprite(picture)) {
        sprite->setPosition(cellCentre(r, c));
        boardLayer->addChild(sprite, 3, cell);
    }
}

bool Page_play::runHoldsSpecial(int row, int col, bool vertical, MarkedRun run) const {
    const int n = boardSize;
    for (int m = run.first; m <= run.last; ++m)
        if (specialLevel[vertical ? m * n + col : row * n + m] > kOrdinary) return true;
    return false;
}

// The creation pass looks at the column and the row through a marked cell and acts on a run of
// four or more only from its first cell. A run that already holds a special makes no new one; its
// special is left for Propseliminate to fire.
void Page_play::InsertUpgrade() {
    const int n = boardSize;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (!isMarked(i, j)) continue;
            const MarkedRun down = markedRun(i, j, true);
            if (down.last - down.first + 1 >= 4) {
                if (i != down.first) break;
                if (!runHoldsSpecial(i, j, true, down)) makeSpecial(i, j, true, down);
            }
            const MarkedRun across = markedRun(i, j, false);
            if (across.last - across.first + 1 >= 4) {
                if (j != across.first) break;
                if (!runHoldsSpecial(i, j, false, across)) makeSpecial(i, j, false, across);
            }
            zen_srand(0);
        }
    }
}

void Page_play::fireRun(int row, int col, bool vertical, MarkedRun run) {
    const int n = boardSize;
    // Every level is read before any fires, so all the specials of one run fire.
    int levels[kCells] = {};
    for (int m = run.first; m <= run.last; ++m) {
        const int cell = vertical ? m * n + col : row * n + m;
        levels[m] = specialLevel[cell];
        // The patterns reset specialLevel through clearCell, so the fired level is kept in
        // effectKind, where Effect reads it.
        if (levels[m] > kOrdinary) effectKind[cell] = levels[m];
    }
    for (int m = run.first; m <= run.last; ++m) {
        const int r = vertical ? m : row, c = vertical ? col : m;
        switch (levels[m]) {
            case kLine:
                // A line special clears along the run it sits in: the column in a vertical run,
                // the row in a horizontal one.
                if (vertical)
                    PremoveColumn(c);
                else
                    PremoveLine(r);
                break;
            case kBomb:
                PremoveBomb(r * n + c);
                break;
            case kCross:
                PremoveCross(r, c);
                break;
            case kColour:
                PremoveCrossSimilar(r * n + c);
                break;
            default:
                break;
        }
    }
}

// A special standing in both a vertical and a horizontal run fires with whichever is scanned
// first. Its pattern covers its own cell and so sets its level back to ordinary, which keeps it
// from firing again with the other run.
void Page_play::Propseliminate() {
    const int n = boardSize;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (!isMarked(i, j)) continue;
            const MarkedRun down = markedRun(i, j, true);
            if (down.last - down.first + 1 >= 3) {
                if (i != down.first) break;
                fireRun(i, j, true, down);
            }
            const MarkedRun across = markedRun(i, j, false);
            if (across.last - across.first + 1 >= 3) {
                if (j != across.first) break;
                fireRun(i, j, false, across);
            }
        }
    }
}

int Page_play::DoubleEliminate() {
    const int n = boardSize;
    const int a = rowA * n + colA, b = rowB * n + colB;
    const int v = specialLevel[a];
    // Both cells must hold the same special level; otherwise the result is 0 and nothing has
    // changed. On a match the effect is recorded at A alone, so the pair shows one special effect,
    // not two.
    if (v <= kOrdinary || specialLevel[b] != v) return 0;
    switch (v) {
        case kLine:
            effectKind[a] = kLine;
            // Two line specials clear only the one line along the swap.
            if (rowA == rowB)
                PremoveLine(rowA);
            else
                PremoveColumn(colA);
            break;
        case kBomb:
            effectKind[a] = kBomb;
            PremoveBomb(rowA * n + colB);
            break;
        case kCross:
            effectKind[a] = kCross;
            PremoveCross(rowA, colA);
            break;
        default:
            effectKind[a] = kColour;
            // (rowA, colB) is B for a sideways swap and A for one up or down.
            PremoveCrossSimilar(rowA * n + colB);
            PremoveCrossSimilar(b);
            break;
    }
    return 1;
}

// ----- upgrade -----

void Page_play::Upgradeprop(int row, int column, Vec2 position) {
    const int cell = row * boardSize + column;
    // A colour special is the top level and is left alone, without a flash. Otherwise the level
    // must rise before addUpgradeprop runs, because the picture is chosen by it; an ordinary fruit
    // becomes a line special.
    if (specialLevel[cell] == kColour) return;
    specialLevel[cell] += 1;
    addUpgradeprop(row, column, position);
}

void Page_play::addUpgradeprop(int row, int column, Vec2 position) {
    const int cell = row * boardSize + column;
    if (trellis::Node* old = fruitAt(cell)) boardLayer->removeChild(old);
    const std::string picture = specialPicture(specialLevel[cell], board->cells[row][column].kind);
    if (trellis::Sprite* sprite = picture.empty() ? nullptr : play_pictures::sprite(picture)) {
        sprite->setPosition(position);
        boardLayer->addChild(sprite, 3, cell);
    }
    // The flash shrinks to nothing in 0.2 s and is then removed by Visible1, which fits because it
    // is a child of boardLayer.
    if (trellis::Sprite* flash = play_pictures::sprite("p29-05.png")) {
        flash->setPosition(position);
        boardLayer->addChild(flash, 4);
        flash->runAction(Sequence::create(
            {trellis::ScaleTo::create(0.2f, 0.f),
             CallFunc::create(this, &Page_play::Visible1, static_cast<void*>(flash))}));
    }
}

// ----- removal effect -----

namespace {

// A system of particles from file at position that leaves once it has played.
void addParticles(trellis::Node* layer, const char* file, Vec2 position) {
    trellis::ParticleSystem* system = trellis::ParticleSystem::create(file);
    if (!system) return;
    system->setAutoRemoveOnFinish(true);
    system->setPosition(position);
    layer->addChild(system, 3, Page_play::kTagEffect);
}

}  // namespace

void Page_play::addBeam(bool horizontal, const char* state, Vec2 position, float scale, int tag) {
    ZenSprite* beam = ZenSprite::zencreate(nullptr, 0);
    if (!beam) return;
    const char* frames[3] = {"p35-01.png", "p35-02.png", "p35-03.png"};
    const char* upright[3] = {"p35-04.png", "p35-05.png", "p35-06.png"};
    for (const char* frame : horizontal ? frames : upright)
        beam->__addState(nullptr, 0, nullptr, state, frame, 0.1f,
                         static_cast<trellis::Ref*>(nullptr), nullptr);
    beam->setStateName(state);
    beam->setPosition(position);
    beam->setScale(scale);
    boardLayer->addChild(beam, 100, tag);
    // The removal runs as an action of the page and finds the beam by tag, not by pointer. Each
    // beam starts its own removal, and the two tags keep the two beams of a cross apart, as each
    // tag has its own method.
    runAction(Sequence::create({DelayTime::create(0.3f),
                                CallFunc::create(this, tag == kTagBeam2 ? &Page_play::Hidelight2
                                                                        : &Page_play::Hidelight)}));
}

void Page_play::Effect(trellis::Node* /*node*/, void* data) {
    const int n = boardSize;
    // The pointer carries the cell index itself, not an address, and must not be dereferenced. An
    // index outside the board is dropped before it can reach the arrays.
    const int cell = static_cast<int>(reinterpret_cast<intptr_t>(data));
    if (cell < 0 || cell >= n * n) return;
    const int row = cell / n, col = cell % n;
    const Vec2 at = cellCentre(row, col);

    // One hit takes one layer: with 2 layers the sprite gives way to the thinner picture at the
    // same place and tag, with 1 layer none follows. The fruit in the cell is removed either way,
    // and only this branch adds an entry to scorePopups.
    if (iceLayers[cell] > 0) {
        iceLayers[cell] -= 1;
        Vec2 icePosition = at;
        if (trellis::Node* ice = iceLayer->findChildByTag(cell)) {
            icePosition = ice->position();
            iceLayer->removeChild(ice);
        }
        addParticles(boardLayer.get(), "ice.plist", at);
        play_pictures::playEffect("icebreak.wav");
        if (trellis::Node* fruit = fruitAt(cell)) boardLayer->removeChild(fruit);
        scorePopups.push_back({cell, boardSize});
        if (iceLayers[cell] > 0) {
            if (trellis::Sprite* thinner = play_pictures::sprite("p7-15.png1")) {
                thinner->setPosition(icePosition);
                iceLayer->addChild(thinner, 0, cell);
            }
        }
    } else if (trellis::Node* fruit = fruitAt(cell)) {
        boardLayer->removeChild(fruit);
    }

    const trellis::Size size = GetSMallSize();
    // This is the middle of the board, reached from the centre of the first cell: with side 6 it
    // lies 2.5 cells to the right and 2.5 down. A beam takes one coordinate from here and the
    // other from the cell.
    const Vec2 centre =
        cellCentre(0, 0) + Vec2((n - 1) * size.width / 2, -(n - 1) * size.height / 2);
    // Tells whether no cell of the row or column still counts as kFruit. effectKind records no
    // direction for a line special, so the direction is found this way; if both lines are cleared,
    // two beams appear.
    auto lineCleared = [&](bool wholeRow) {
        for (int k = 0; k < n; ++k)
            if (board->getRefCount(wholeRow ? row : k, wholeRow ? k : col) ==
                Page_boardData::kFruit)
                return false;
        return true;
    };
    switch (effectKind[cell]) {
        case kLine:
            if (lineCleared(true)) {
                // The scale follows the board: side 9 gives 10 / 10 = 1, side 6 gives 7 / 10 =
                // 0.7.
                addBeam(true, "A", Vec2(centre.x, at.y), (n + 1) / 10.f, kTagBeam);
                play_pictures::playEffect("candy_land3.wav");
            }
            if (lineCleared(false)) {
                addBeam(false, "A", Vec2(at.x, centre.y), (n + 1) / 10.f, kTagBeam);
                play_pictures::playEffect("Damage.wav");
            }
            break;
        case kBomb:
            addParticles(boardLayer.get(), "color.plist", at);
            play_pictures::playEffect("qiang1.WAV");
            break;
        case kCross:
            addBeam(true, "A", Vec2(centre.x, at.y), 1.f, kTagBeam);
            addBeam(false, "B", Vec2(at.x, centre.y), 1.f, kTagBeam2);
            play_pictures::playEffect("Damage.wav");
            break;
        default:
            break;
    }
    // effectKind is 0 where no special fired, so a plain fruit gets just this burst, while a fired
    // colour special goes without it.
    if (effectKind[cell] != kColour) {
        addParticles(boardLayer.get(), "113.plist", at);
        play_pictures::playEffect("candy_land3.wav");
    }
}

void Page_play::Hidelight() {
    if (trellis::Node* beam = boardLayer->findChildByTag(kTagBeam)) boardLayer->removeChild(beam);
}

void Page_play::Hidelight2() {
    if (trellis::Node* beam = boardLayer->findChildByTag(kTagBeam2)) boardLayer->removeChild(beam);
}

// ----- glow -----

void Page_play::scanProp() {
    // Cells are appended without clearing the list, so TimeCallFun has to empty it after use, or a
    // special would be listed again at the next tick.
    const int n = boardSize;
    for (int cell = 0; cell < n * n; ++cell)
        if (specialLevel[cell] > kOrdinary) glowCells.push_back(cell);
}

void Page_play::TimeCallFun(float /*dt*/) {
    scanProp();
    const int n = boardSize;
    for (int cell : glowCells) {
        trellis::Sprite* glow = play_pictures::sprite("p34-09.png1");
        if (!glow) break;
        glow->setPosition(cellCentre(cell / n, cell % n));
        boardLayer->addChild(glow, 2);
        // One pulse fades and swells for 1 s, then jumps back in 0 s so that the next starts
        // alike. Three pulses take 3 s, less than the 5 s timer set in init, so the glows of one
        // tick are gone before the next.
        auto* pulse = trellis::Spawn::create(
            {Sequence::create({trellis::FadeTo::create(1.f, 0), trellis::FadeTo::create(0.f, 255)}),
             Sequence::create(
                 {trellis::ScaleTo::create(1.f, 2.f), trellis::ScaleTo::create(0.f, 1.f)})});
        glow->runAction(Sequence::create(
            {trellis::Repeat::create(pulse, 3),
             CallFunc::create(this, &Page_play::Visible1, static_cast<void*>(glow))}));
    }
    glowCells.clear();
}

// The unblock puzzle's board strings and level packs. The input's first byte chooses: even,
// the rest is a board string; odd, the rest is the text of a pack, whose level 1 is read as
// the level loader does. Every board built keeps its rule (a cell's bar lists the cell), its
// string reads back as the same board, a step query changes nothing and every move keeps the
// rule; the tips of a level lead from its start board through the boards of the chain.
#include "fuzz_support.h"
#include "puzzle/UnblockBoard.h"
#include "support/unblock_invariant.h"
#include "trellis/base/ref.h"

namespace {

void checkRule(const UnblockBoard* board) {
    const std::string broken = pomaria::testing::unblockInvariantBreak(board);
    if (!broken.empty()) std::fprintf(stderr, "%s\n", broken.c_str());
    FUZZ_CHECK(broken.empty(), "a board keeps its rule");
}

void exercise(UnblockBoard* board) {
    checkRule(board);
    const std::string id = board->getIdString();
    UnblockBoard* reread = UnblockBoard::create(id);
    FUZZ_CHECK(reread && reread->isEqual(board) && reread->getIdString() == id,
               "a board's string reads back as the same board");
    for (auto* item : board->getBars()->items) {
        auto* bar = static_cast<UnblockBar*>(item);
        const std::string before = board->getIdString();
        const int steps[4] = {bar->getLeftStep(), bar->getRightStep(), bar->getUpStep(),
                              bar->getDownStep()};
        FUZZ_CHECK(board->getIdString() == before, "a step query changes nothing");
        FUZZ_CHECK(steps[0] >= 0 && steps[1] >= 0 && steps[2] >= 0 && steps[3] >= 0,
                   "a bar never slides a negative number of cells");
        const int right = steps[1], down = steps[3];
        checkRule(board);
        bar->stepRight(right);
        checkRule(board);
        bar->stepLeft(bar->getLeftStep());
        checkRule(board);
        bar->stepDown(down);
        checkRule(board);
        bar->stepUp(bar->getUpStep());
        checkRule(board);
    }
    board->getIsWin();
    board->toString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pomaria::fuzz::quietLog();
    if (size == 0) return 0;
    trellis::AutoreleasePool pool;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        if (UnblockBoard* board = UnblockBoard::create(rest)) exercise(board);
        return 0;
    }
    const std::string level = __zen_unblock_level_text(rest.c_str(), 1);
    trellis::Array* tips = __zen_unblock_tips(level, 1);
    if (!tips) return 0;
    UnblockBoard* board = UnblockBoard::create(level.substr(0, level.find(',')));
    FUZZ_CHECK(board != nullptr, "a level with tips has a start board");
    for (auto* item : tips->items) {
        auto* tip = static_cast<UnblockTips*>(item);
        UnblockBoard* after = tip->getBoardSnapShot();
        FUZZ_CHECK(after != nullptr, "every tip holds the board after it");
        checkRule(after);
        UnblockTips* again = board->generateTips(after);
        FUZZ_CHECK(again && again->getX() == tip->getX() && again->getY() == tip->getY() &&
                       again->getStep() == tip->getStep() && again->getArray() == tip->getArray(),
                   "a tip is the move between the boards around it");
        board = after;
    }
    exercise(board);
    return 0;
}

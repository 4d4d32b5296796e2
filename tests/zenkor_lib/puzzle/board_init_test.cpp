// The puzzle kit's board constructors end with the framework's one-time initialisation, so a
// game that builds only a board still gets its scheduler, services and layout.
#include <gtest/gtest.h>

#include <functional>

#include "puzzle/FlowBoard.h"
#include "puzzle/UnblockBoard.h"
#include "support/zen_init.h"
#include "trellis/core/director.h"

namespace {

TEST(PuzzleBoardInit, EveryBoardConstructorRunsZenInit) {
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"FlowBoard(wh)", [] { ASSERT_NE(FlowBoard::create(5), nullptr); }},
        {"UnblockBoard(wh, exit row)", [] { ASSERT_NE(UnblockBoard::create(6, 2, 0), nullptr); }},
        {"UnblockBoard(board string)",
         [] { ASSERT_NE(UnblockBoard::create("AABABABABABABABABAB"), nullptr); }},
    };
    for (const Case& c : cases) {
        trellis::Director::destroyInstance();  // a fresh engine run, not yet initialised
        trellis::Director::instance();
        ASSERT_FALSE(zen_init_has_run()) << c.name;
        c.make();
        EXPECT_TRUE(zen_init_has_run()) << c.name;
    }
    trellis::Director::destroyInstance();
}

}  // namespace

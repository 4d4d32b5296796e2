// The unblock board's rule, checked from outside: every covered cell is listed by its bar,
// every bar lies on consecutive cells of the board along its direction and owns them, and only
// the me bar may cover fewer cells than its length, by sticking out through the exit. Shared
// by the puzzle tests and the board-string fuzzer.
#pragma once

#include <string>

#include "puzzle/UnblockBoard.h"

namespace pomaria::testing {

/// Empty when board keeps its rule, else what is broken first.
inline std::string unblockInvariantBreak(const UnblockBoard* board) {
    const int wh = board->getWH();
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < wh; ++x) {
            UnblockGrid* cell = board->getGrid(x, y);
            UnblockBar* bar = cell ? cell->getBar() : nullptr;
            if (!cell) return "no cell at (" + std::to_string(x) + "," + std::to_string(y) + ")";
            if (bar && bar->getGrid1() != cell && bar->getGrid2() != cell &&
                bar->getGrid3() != cell)
                return "the bar of (" + std::to_string(x) + "," + std::to_string(y) +
                       ") does not list it";
        }
    for (auto* item : board->getBars()->items) {
        auto* bar = static_cast<const UnblockBar*>(item);
        const std::string name = bar->toString();
        const int length = bar->getGridCount();
        UnblockGrid* head = bar->getGrid1();
        if (length != 2 && length != 3) return name + " has length " + std::to_string(length);
        if (!head || board->getGrid(head->getX(), head->getY()) != head)
            return name + " has no head on the board";
        const int dx = bar->getIsHorizontal() ? 1 : 0, dy = 1 - dx;
        UnblockGrid* cells[3] = {head, bar->getGrid2(), bar->getGrid3()};
        for (int i = 1; i < 3; ++i) {
            UnblockGrid* expected =
                i < length ? board->getGrid(head->getX() + i * dx, head->getY() + i * dy) : nullptr;
            if (cells[i] != expected) return name + " does not lie on consecutive cells";
            const bool out = i < length && !expected;
            if (out && !(bar->getIsMe() && head->getX() == wh - 1))
                return name + " sticks out of the board";
        }
        for (UnblockGrid* cell : cells)
            if (cell && cell->getBar() != bar) return name + " covers a cell it does not own";
    }
    return {};
}

}  // namespace pomaria::testing

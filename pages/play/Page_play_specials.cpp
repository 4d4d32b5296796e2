// Special fruits: the creation and firing passes, the five clear patterns, the joint firing of
// two swapped specials, the removal effect of a cell and the glow of the specials. Until the
// specials are built the passes find nothing to do and the removal effect only takes the
// fruit away, which is all a board of ordinary fruits needs.
#include <cstdint>

#include "pages/play/Page_play.h"

void Page_play::InsertUpgrade() {}

void Page_play::Propseliminate() {}

int Page_play::DoubleEliminate() {
    return 0;
}

void Page_play::PremoveLine(int /*row*/) {}

void Page_play::PremoveColumn(int /*column*/) {}

void Page_play::PremoveBomb(int /*cell*/) {}

void Page_play::PremoveCross(int /*row*/, int /*column*/) {}

void Page_play::PremoveCrossSimilar(int /*cell*/) {}

void Page_play::Effect(trellis::Node* /*node*/, void* cell) {
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(cell));
    if (trellis::Node* fruit = fruitAt(index)) boardLayer->removeChild(fruit);
}

void Page_play::TimeCallFun(float /*dt*/) {}

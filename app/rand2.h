// The board model's draw from the process-wide generator.
#pragma once

#include "support/zen_random.h"

/// The bits of a zen_rand() value that rand2 keeps.
constexpr unsigned kRand2Mask = 0x7FFFFu;

/// The low 19 bits of the next zen_rand() value, 0 to 524287.
inline unsigned rand2() {
    return zen_rand() & kRand2Mask;
}

// The process-wide pseudo-random generator: an additive lagged-Fibonacci generator of degree 31
// (the trinomial x^31 + x^3 + 1) with its own seeding rule. Engine thread only; the state is
// never saved and changes only through these functions.
#pragma once

#include <cstddef>

/// Reseeds the generator from one 32-bit seed; no values are drawn and discarded afterwards.
void zen_srand(unsigned seed);

/// Reseeds from the microsecond clock (low 32 bits of zen_now() with the top bit cleared).
void zen_srand_now();

/// The next value, 0 to 2^31 - 1.
unsigned zen_rand();

/// Writes the next count values to out, exactly as count calls of zen_rand() would return them.
void zen_rand_fill(unsigned* out, size_t count);

/// An integer between a and b, both ends included, in either order; always draws one value.
int zen_rand_int(int a, int b);

/// A value between a and b (either order) in steps of 0.001, clamped to the pair's range; ends
/// beyond the int range in thousandths are taken at its limits, a NaN end as 0.
float zen_rand_float(float a, float b);

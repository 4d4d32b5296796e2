// The baseline row loops: four pixels a step in 16-byte vectors (SSE2 on x86-64), built for
// the compiler's default target so that every machine runs them.
#define TRELLIS_KERNEL_SET baseline_loops
#include "row_kernels_body.h"

namespace trellis::raster {

namespace {

using namespace baseline_loops;

// Pixels a step for the bodies that take one. At 4 their extra four-pixel tail step drops out, so
// a row of 7 8888 pixels is composited as 4, 2 and 1.
constexpr int kStep = 4;

void compositeRow(uint32_t* dst, const uint32_t* src, int n, bool mod, bool add,
                  const Modulation& m) {
    compositeRowAny<kStep>(dst, src, n, mod, add, m);
}

void compositeRow4444(uint32_t* dst, const uint16_t* src, int n, bool mod, bool add,
                      const Modulation& m) {
    // The uint16_t source picks the body that widens 8 texels at once and composites them 4 at a
    // time: 15 texels go as 8, 4 and three singles.
    compositeRowAny<kStep>(dst, src, n, mod, add, m);
}

void fillRow(uint32_t* dst, int n, uint32_t color) {
    fillRowBody<kStep>(dst, n, color);
}

template <class Fetch>
void sampleRow(const Fetch& tex, const TexelBounds& tb, int64_t fx, int64_t fy, int64_t dx,
               int64_t dy, int n, uint32_t* out) {
    sampleRowBody<kStep>(tex, tb, fx, fy, dx, dy, n, out);
}

void mixRows(const Fetch8888& tex, const TexelBounds& tb, int ya, int yb, uint32_t wy, int first,
             int last, uint32_t* out) {
    // Both first and last are included, so out needs last - first + 1 pixels.
    mixRowsBody<kStep>(tex, tb, ya, yb, wy, first, last, out);
}

void mixColumns(const uint32_t* mixed, const int32_t* index, const ColumnWeights* weight, int n,
                uint32_t* out) {
    // Each output also reads mixed[index[i] + 1], so mixed must reach one pixel past the largest
    // index.
    mixColumnsBody(mixed, index, weight, n, out);
}

void expand4444Row(const uint16_t* src, int n, uint32_t* out) {
    expand4444RowBody<kStep>(src, n, out);
}

}  // namespace

const RowKernels& baselineRowKernels() {
    // Entries are matched by position, so their order must follow RowKernels.
    static const RowKernels kernels{compositeRow,         compositeRow4444,     fillRow,
                                    sampleRow<Fetch8888>, sampleRow<Fetch4444>, mixRows,
                                    mixColumns,           expand4444Row,        "baseline"};
    return kernels;
}

}  // namespace trellis::raster

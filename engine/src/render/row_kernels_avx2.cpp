// The AVX2 row loops: eight pixels a step in 32-byte vectors. Each loop is a function built for
// the AVX2 target (the rest of the program is not), used only when the machine has AVX2.
#if defined(__x86_64__) && defined(__GNUC__)
#define TRELLIS_KERNEL_SET avx2_loops
#define TRELLIS_KERNEL_TARGET __attribute__((target("avx2")))
// Set before row_kernels_body.h is included, because a macro defined after the include could not
// affect how the header is built.
#define TRELLIS_KERNEL_AVX2 1
#else
#define TRELLIS_KERNEL_SET avx2_loops
#endif
#include "row_kernels_body.h"

namespace trellis::raster {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

using namespace avx2_loops;

// The wrappers carry the AVX2 target themselves because GCC will not inline AVX2 code into a
// function built without it.
#define TRELLIS_AVX2 __attribute__((target("avx2")))
// Modulation has 16 lanes, two per pixel, so its factors cover exactly eight pixels; a larger step
// would need longer arrays.
constexpr int kStep = 8;

TRELLIS_AVX2 void compositeRow(uint32_t* dst, const uint32_t* src, int n, bool mod, bool add,
                               const Modulation& m) {
    compositeRowAny<kStep>(dst, src, n, mod, add, m);
}

TRELLIS_AVX2 void compositeRow4444(uint32_t* dst, const uint16_t* src, int n, bool mod, bool add,
                                   const Modulation& m) {
    // Same call as in compositeRow: only the type of src, 16-bit here, selects the widening.
    compositeRowAny<kStep>(dst, src, n, mod, add, m);
}

TRELLIS_AVX2 void fillRow(uint32_t* dst, int n, uint32_t color) {
    fillRowBody<kStep>(dst, n, color);
}

template <class Fetch>
TRELLIS_AVX2 void sampleRow(const Fetch& tex, const TexelBounds& tb, int64_t fx, int64_t fy,
                            int64_t dx, int64_t dy, int n, uint32_t* out) {
    sampleRowBody<kStep>(tex, tb, fx, fy, dx, dy, n, out);
}

TRELLIS_AVX2 void mixRows(const Fetch8888& tex, const TexelBounds& tb, int ya, int yb, uint32_t wy,
                          int first, int last, uint32_t* out) {
    mixRowsBody<kStep>(tex, tb, ya, yb, wy, first, last, out);
}

TRELLIS_AVX2 void mixColumns(const uint32_t* mixed, const int32_t* index,
                             const ColumnWeights* weight, int n, uint32_t* out) {
    // Takes no step: each output pixel brings its own eight weights, four channels for each of two
    // columns.
    mixColumnsBody(mixed, index, weight, n, out);
}

TRELLIS_AVX2 void expand4444Row(const uint16_t* src, int n, uint32_t* out) {
    expand4444RowBody<kStep>(src, n, out);
}

}  // namespace

const RowKernels* avx2RowKernels() {
    // Filled by position, so the entries must keep the field order of RowKernels.
    static const RowKernels kernels{compositeRow,         compositeRow4444,     fillRow,
                                    sampleRow<Fetch8888>, sampleRow<Fetch4444>, mixRows,
                                    mixColumns,           expand4444Row,        "avx2"};
    // Asked once, then kept. This function must stay without TRELLIS_AVX2, since it also runs on
    // machines lacking AVX2.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &kernels : nullptr;
}

#else

// Null makes kernels() in renderer.cpp fall back to the baseline loops, even when the best are
// requested.
const RowKernels* avx2RowKernels() {
    return nullptr;
}

#endif

}  // namespace trellis::raster

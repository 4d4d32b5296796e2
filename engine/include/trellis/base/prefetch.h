// A hint to the processor that an object will be read soon, for walks over objects that lie
// far apart in memory (scene-graph children, the action manager's targets): the loads of the
// next few objects then overlap with the work on the current one instead of waiting in turn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trellis {

/// The size of a cache line on the machines the engine runs on, in bytes.
inline constexpr size_t kCacheLine = 64;

/// Asks for the cache lines that hold bytes [p, p + bytes) (null is allowed).
inline void prefetchObject(const void* p, size_t bytes = 1) {
#if defined(__GNUC__) || defined(__clang__)
    if (!p) return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kCacheLine - 1};
    const uintptr_t last = reinterpret_cast<uintptr_t>(p) + (bytes ? bytes - 1 : 0);
    for (uintptr_t line = first; line <= last; line += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace trellis

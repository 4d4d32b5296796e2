// A hint to the processor that an object will be read soon, for walks over objects that lie
// far apart in memory (scene-graph children, the action manager's targets): the loads of the
// next few objects then overlap with the work on the current one instead of waiting in turn.
#pragma once

#include <cstddef>

namespace trellis {

/// The size of a cache line on the machines the engine runs on, in bytes.
inline constexpr size_t kCacheLine = 64;

/// Asks for the cache lines holding the first bytes of the object at p (null is allowed).
inline void prefetchObject(const void* p, size_t bytes = kCacheLine) {
#if defined(__GNUC__) || defined(__clang__)
    if (!p) return;
    const char* c = static_cast<const char*>(p);
    for (size_t off = 0; off < bytes; off += kCacheLine) __builtin_prefetch(c + off);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace trellis

// Storage for the engine's many small objects (nodes, actions, their bookkeeping). Blocks of one
// size class are cut one after another from large slabs, so objects made one after another lie
// one after another in memory: a frame's walks over the scene and its actions then read memory
// in the order it was made instead of jumping about the heap. New blocks come from the lowest
// slab of their class that has room, and a slab whose blocks have all been given back starts
// again from its beginning, so a scene built after another was torn down is laid out in order
// again. Slabs are kept for the life of the pool.
#pragma once

#include <cstddef>
#include <vector>

namespace trellis {

class ObjectPool {
public:
    /// Requests larger than this many bytes go to the global allocator.
    static constexpr size_t kMaxBlock = 512;
    /// Every block is aligned to, and a multiple of, this many bytes.
    static constexpr size_t kGranule = 16;
    /// Bytes in one slab (the unit taken from the global allocator); slabs are aligned to it.
    static constexpr size_t kSlabBytes = 64 * 1024;

    ObjectPool() = default;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    /// Returns the slabs; every block must have been given back or abandoned by then.
    ~ObjectPool();

    /// A block of at least bytes bytes (0 is taken as 1), aligned to kGranule; blocks of a
    /// whole number of cache lines start on a cache line.
    void* allocate(size_t bytes);
    /// Gives back a block that allocate(bytes) returned, with the same bytes (null is ignored).
    void deallocate(void* p, size_t bytes);

    /// Blocks handed out and not yet given back (pooled sizes only).
    size_t blocksInUse() const { return inUse_; }
    /// Slabs taken from the global allocator so far.
    size_t slabCount() const { return slabCount_; }

    /// The pool of the engine thread, which engine objects are made from (created on first use
    /// and never destroyed, so that objects freed during static destruction still have it).
    static ObjectPool& engine();

private:
    static constexpr size_t kClasses = kMaxBlock / kGranule;
    struct Slab;
    struct SizeClass {
        std::vector<Slab*> slabs;  // owned, in the order they were taken
        size_t cursor = 0;         // no slab below this one has room
    };
    static size_t classOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGranule; }
    static void* take(Slab& s);

    SizeClass classes_[kClasses];
    size_t inUse_ = 0;
    size_t slabCount_ = 0;
};

/// Storage for an engine object of bytes bytes: from the engine's pool, or from the global
/// allocator in sanitizer builds, where each object must stand alone to be checked.
void* allocateEngineObject(size_t bytes);
/// Gives back storage that allocateEngineObject(bytes) returned.
void freeEngineObject(void* p, size_t bytes);

/// A standard allocator over allocateEngineObject, for the small arrays that a frame's walks
/// read beside the objects that own them.
template <class T>
struct EngineAllocator {
    using value_type = T;
    EngineAllocator() = default;
    template <class U>
    EngineAllocator(const EngineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(allocateEngineObject(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { freeEngineObject(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const EngineAllocator<U>&) const {
        return true;
    }
};

}  // namespace trellis

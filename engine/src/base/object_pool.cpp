#include "trellis/base/object_pool.h"

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TRELLIS_POOL_OBJECTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELLIS_POOL_OBJECTS 0
#endif
#endif
#ifndef TRELLIS_POOL_OBJECTS
#define TRELLIS_POOL_OBJECTS 1
#endif

namespace trellis {

// The head of a slab, in its first cache line; the blocks follow. A block given back goes on
// its own slab's list, so a slab whose blocks are all back can start again from the beginning.
struct ObjectPool::Slab {
    struct FreeBlock {
        FreeBlock* next;
    };
    FreeBlock* free = nullptr;  // blocks given back, most recent first
    char* next = nullptr;       // the first block never handed out since the last restart
    size_t block = 0;           // bytes per block
    size_t live = 0;            // blocks handed out and not given back
    size_t index = 0;           // position in its class's slabs

    static constexpr size_t kHeadBytes = 64;
    char* first() { return reinterpret_cast<char*>(this) + kHeadBytes; }
    char* end() { return reinterpret_cast<char*>(this) + kSlabBytes; }
    bool hasRoom() { return free || static_cast<size_t>(end() - next) >= block; }
};

namespace {
constexpr std::align_val_t kSlabAlign{ObjectPool::kSlabBytes};
}  // namespace

ObjectPool::~ObjectPool() {
    for (SizeClass& c : classes_)
        for (Slab* s : c.slabs) {
            s->~Slab();
            ::operator delete(static_cast<void*>(s), kSlabAlign);
        }
}

void* ObjectPool::take(Slab& s) {
    ++s.live;
    if (Slab::FreeBlock* b = s.free) {
        s.free = b->next;
        return b;
    }
    void* p = s.next;
    s.next += s.block;
    return p;
}

void* ObjectPool::allocate(size_t bytes) {
    if (bytes > kMaxBlock) return ::operator new(bytes);
    SizeClass& c = classes_[classOf(bytes)];
    ++inUse_;
    for (; c.cursor < c.slabs.size(); ++c.cursor)
        if (c.slabs[c.cursor]->hasRoom()) return take(*c.slabs[c.cursor]);
    auto* s = ::new (::operator new(kSlabBytes, kSlabAlign)) Slab();
    s->block = (classOf(bytes) + 1) * kGranule;
    s->next = s->first();
    s->index = c.slabs.size();
    c.slabs.push_back(s);
    ++slabCount_;
    return take(*s);
}

void ObjectPool::deallocate(void* p, size_t bytes) {
    if (!p) return;
    if (bytes > kMaxBlock) {
        ::operator delete(p);
        return;
    }
    auto* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kSlabBytes - 1});
    --inUse_;
    if (--s->live == 0) {
        // Every block is back: hand them out again in address order.
        s->free = nullptr;
        s->next = s->first();
    } else {
        s->free = ::new (p) Slab::FreeBlock{s->free};
    }
    SizeClass& c = classes_[classOf(bytes)];
    if (s->index < c.cursor) c.cursor = s->index;
}

ObjectPool& ObjectPool::engine() {
    static ObjectPool* pool = new ObjectPool();
    return *pool;
}

void* allocateEngineObject(size_t bytes) {
#if TRELLIS_POOL_OBJECTS
    return ObjectPool::engine().allocate(bytes);
#else
    return ::operator new(bytes);
#endif
}

void freeEngineObject(void* p, size_t bytes) {
#if TRELLIS_POOL_OBJECTS
    ObjectPool::engine().deallocate(p, bytes);
#else
    ::operator delete(p, bytes);
#endif
}

}  // namespace trellis

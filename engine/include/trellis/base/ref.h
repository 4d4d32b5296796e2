// The engine's object model: intrusive reference counting with an autorelease pool that the
// director drains at the end of every frame, and RefPtr, the owning handle that code above
// the engine holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace trellis {

/// Base of every reference-counted engine object. A new object has a count of 1, owned by
/// whoever called `new`; `autorelease` hands that reference to the current pool.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    /// Adds one reference.
    void retain();
    /// Drops one reference; the object is deleted when the count reaches zero.
    void release();
    /// Schedules one release for when the current autorelease pool is drained; returns this.
    Ref* autorelease();
    /// The current number of references (autoreleased ones included until the pool drains).
    uint32_t referenceCount() const { return refCount_; }
    /// Engine objects alive now: constructed and not yet deleted (engine thread only).
    static size_t liveCount() { return live_; }

    /// Engine objects come from the engine's object pool (see ObjectPool), so that objects made
    /// together lie together; sanitizer builds use the global allocator, which checks each one.
    static void* operator new(size_t bytes);
    /// Gives an object's storage back; bytes is the size of its most derived class.
    static void operator delete(void* p, size_t bytes);

protected:
    Ref() { ++live_; }
    virtual ~Ref();

private:
    uint32_t refCount_ = 1;
    // A plain counter: every Ref is made and deleted on the engine thread.
    static inline size_t live_ = 0;
};

/// A stack of pools; objects autoreleased go to the innermost one. The director drains the
/// current (innermost) pool at the end of every frame.
class AutoreleasePool {
public:
    AutoreleasePool();
    /// Leaves the stack, then drains; what that drain autoreleases goes to the enclosing pool.
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    /// Adds one pending release of obj.
    void add(Ref* obj);
    /// Releases every pending object (objects autoreleased while draining go to the next drain).
    void drain();
    /// Number of pending releases.
    size_t size() const { return objects_.size(); }
    /// True when obj has a pending release here.
    bool contains(const Ref* obj) const;

    /// The innermost pool; a process-wide default pool exists while no other is pushed.
    static AutoreleasePool& current();

private:
    std::vector<Ref*> objects_;
    bool draining_ = false;
};

/// Owning handle: holds one reference to a Ref-derived object (may be null).
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    /// Takes a new reference to p (retains it).
    explicit RefPtr(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    RefPtr(const RefPtr& o) : p_(o.p_) {
        if (p_) p_->retain();
    }
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : p_(o.get()) {
        if (p_) p_->retain();
    }
    ~RefPtr() {
        if (p_) p_->release();
    }

    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    /// Adopts an object whose reference the caller already owns (no retain).
    static RefPtr adopt(T* p) {
        RefPtr r;
        r.p_ = p;
        return r;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    /// Drops the reference.
    void reset() {
        if (p_) {
            p_->release();
            p_ = nullptr;
        }
    }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    bool operator==(const T* o) const { return p_ == o; }

private:
    T* p_ = nullptr;
};

/// Creates an object with `new`, hands its first reference to the autorelease pool and returns
/// the raw pointer, as the engine's static create functions do.
template <class T, class... Args>
T* makeAutoreleased(Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    obj->autorelease();
    return obj;
}

}  // namespace trellis

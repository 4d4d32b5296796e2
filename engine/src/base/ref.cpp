#include "trellis/base/ref.h"

#include <algorithm>
#include <cassert>

#include "trellis/base/log.h"
#include "trellis/base/object_pool.h"

namespace trellis {

namespace {
// Never destroyed, like the default pool it holds: objects autoreleased while statics are torn
// down still find their pool, and the pool stays reachable from here until the process ends.
std::vector<AutoreleasePool*>& poolStack() {
    static auto* stack = new std::vector<AutoreleasePool*>();
    return *stack;
}
}  // namespace

Ref::~Ref() {
    --live_;
}

void* Ref::operator new(size_t bytes) {
    return allocateEngineObject(bytes);
}

void Ref::operator delete(void* p, size_t bytes) {
    freeEngineObject(p, bytes);
}

void Ref::retain() {
    ++refCount_;
}

void Ref::release() {
    if (refCount_ == 0) {
        logError("trellis", "release of an object whose reference count is already 0");
        return;
    }
    if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

AutoreleasePool::AutoreleasePool() {
    poolStack().push_back(this);
}

AutoreleasePool::~AutoreleasePool() {
    // Off the stack first: whatever the last drain autoreleases goes to the pool that stays.
    auto& stack = poolStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    drain();
}

void AutoreleasePool::add(Ref* obj) {
    objects_.push_back(obj);
}

void AutoreleasePool::drain() {
    if (draining_) return;
    draining_ = true;
    // Releasing may autorelease further objects into this pool; those wait for the next drain.
    std::vector<Ref*> pending;
    pending.swap(objects_);
    for (Ref* obj : pending) obj->release();
    draining_ = false;
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(objects_.begin(), objects_.end(), obj) != objects_.end();
}

AutoreleasePool& AutoreleasePool::current() {
    auto& stack = poolStack();
    if (stack.empty()) {
        // The default pool lives for the whole process; it is never destroyed so that objects
        // autoreleased during static destruction still have somewhere to go.
        static AutoreleasePool* defaultPool = new AutoreleasePool();
        (void)defaultPool;
    }
    return *stack.back();
}

}  // namespace trellis

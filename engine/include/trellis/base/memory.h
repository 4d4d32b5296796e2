// Counting the bytes a kind of object holds, and handing freed heap memory back to the system.
#pragma once

#include <atomic>
#include <cstddef>

namespace trellis {

/// The bytes held by every object of one kind in the process, now and at most. The engine
/// thread changes it; the counts are atomic so that a report from elsewhere reads whole values.
class ByteCount {
public:
    /// Counts bytes more held, raising the peak when the sum passes it.
    void add(size_t bytes) {
        const size_t held = now_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        size_t peak = peak_.load(std::memory_order_relaxed);
        while (held > peak && !peak_.compare_exchange_weak(peak, held)) {
        }
    }
    /// Counts bytes let go of.
    void remove(size_t bytes) { now_.fetch_sub(bytes, std::memory_order_relaxed); }
    /// The bytes held now.
    size_t now() const { return now_.load(std::memory_order_relaxed); }
    /// The most bytes held at once.
    size_t peak() const { return peak_.load(std::memory_order_relaxed); }

private:
    std::atomic<size_t> now_{0};
    std::atomic<size_t> peak_{0};
};

/// Returns the allocator's free pages to the system, so that a burst of freed memory stops
/// counting in the process's resident size before the next large allocation. Costs a walk over
/// the heap: call it after letting go of megabytes, not every frame. Does nothing where the C
/// library has no such call.
void releaseFreeMemory();

}  // namespace trellis

// Handing freed heap memory back to the system.
#pragma once

namespace trellis {

/// Returns the allocator's free pages to the system, so that a burst of freed memory stops
/// counting in the process's resident size before the next large allocation. Costs a walk over
/// the heap: call it after letting go of megabytes, not every frame. Does nothing where the C
/// library has no such call.
void releaseFreeMemory();

}  // namespace trellis

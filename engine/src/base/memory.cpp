#include "trellis/base/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace trellis {

void releaseFreeMemory() {
#if defined(__GLIBC__)
    // Gives back every whole free page, also those between chunks still in use, not only the
    // heap's top.
    ::malloc_trim(0);
#endif
}

}  // namespace trellis

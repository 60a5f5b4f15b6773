#include "Platform/System/FreedMemory.hpp"

#include <malloc.h>

namespace Platform {

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void keepLargeBlocksInHeap()
{
#ifdef __GLIBC__
    // Up to a full-window picture at 4K; a freed one at the heap's top stays for the next.
    constexpr int largest = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, largest);
    mallopt(M_TRIM_THRESHOLD, largest);
#endif
}

} // namespace Platform

#include "Platform/System/FreedMemory.hpp"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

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

void warmHeapTop(std::size_t bytes)
{
    // Below the trim threshold: freeing it must not hand the top back at once.
    bytes = std::min<std::size_t>(bytes, 16u << 20);
    if (bytes == 0)
        return;
    auto *block = static_cast<volatile unsigned char *>(std::malloc(bytes));
    if (!block)
        return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t offset = 0; offset < bytes; offset += page)
        block[offset] = 0;
    std::free(const_cast<unsigned char *>(block));
}

} // namespace Platform

#include "Platform/System/FreedMemory.hpp"

#include <malloc.h>

namespace Platform {

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace Platform

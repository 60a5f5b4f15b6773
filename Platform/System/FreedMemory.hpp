#pragma once
// Memory the process has freed, handed back to the system.

namespace Platform {

// glibc keeps the pages of freed heap blocks resident until the top of the heap is freed;
// this gives back every whole free page. For after a burst of passing work, not in a loop.
void releaseFreedMemory();

} // namespace Platform

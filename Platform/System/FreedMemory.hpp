#pragma once
// Memory the process has freed: handed back to the system, or kept for the next large block.

#include <cstddef>

namespace Platform {

// glibc keeps the pages of freed heap blocks resident until the top of the heap is freed;
// this gives back every whole free page. For after a burst of passing work, not in a loop.
void releaseFreedMemory();

// A frame drawn in software is drawn into a picture of the window's changed part, some MiB,
// freed once shown. glibc maps a block that large anew from the system each time, and a frame
// after a quiet moment (a click after the window sat still) waited on the system handing it fresh
// pages. Kept in the heap instead, a frame reuses the last one's. Call first in main.
void keepLargeBlocksInHeap();

// Faults in the pages of a block of `bytes` taken from the heap and freed again: at the heap's
// free top unless a free hole that large was found first, either way pages the next large
// blocks are served from without the system handing over fresh ones. At most 16 MiB.
void warmHeapTop(std::size_t bytes);

} // namespace Platform

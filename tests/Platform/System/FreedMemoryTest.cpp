#include "Platform/System/FreedMemory.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Takes a block, writes every page of it (as a frame drawn into it does) and frees it.
long faultsTakingBlock(std::size_t bytes)
{
    const long before = minorFaults();
    auto *block = static_cast<volatile unsigned char *>(std::malloc(bytes));
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t offset = 0; offset < bytes; offset += page)
        block[offset] = 1;
    std::free(const_cast<unsigned char *>(block));
    return minorFaults() - before;
}

} // namespace

// A frame's picture comes from the heap's top; what the program allocates between two frames
// takes the pages the last one used. Warmed in between, the next picture finds its pages.
TEST(FreedMemory, ALargeBlockTakenAfterWarmingFindsItsPagesInMemory)
{
    Platform::keepLargeBlocksInHeap();
    constexpr std::size_t block = 6u << 20;
    const long pages = long(block / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));

    void *before = std::malloc(block);
    EXPECT_GT(faultsTakingBlock(block), pages / 2); // pages never handed over before
    void *between = std::malloc(block);             // takes the top the last block warmed
    Platform::warmHeapTop(2 * block);
    EXPECT_LT(faultsTakingBlock(block), pages / 16);
    std::free(between);
    std::free(before);
}

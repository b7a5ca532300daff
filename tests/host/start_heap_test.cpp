// The start's heap, mapped in one call: what the allocator hands out next is already in memory.
#include "start_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>

using quorvane::host::linux_host::prefillStartHeap;

namespace {

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

} // namespace

TEST(StartHeap, TheNextSmallAllocationsTakeThePrefilledSpaceWithoutAFault)
{
    constexpr std::size_t prefilled = std::size_t{2} * 1024 * 1024;
    ASSERT_TRUE(prefillStartHeap(prefilled));
    // Blocks of the sizes a start allocates, written as its objects are: three quarters of the space.
    std::vector<void*> blocks;
    const long before = threadPageFaults();
    for (std::size_t used = 0; used < prefilled * 3 / 4; used += 1024) {
        void* block = std::malloc(1000);
        std::memset(block, 1, 1000);
        blocks.push_back(block);
    }
    const long faults = threadPageFaults() - before;
    for (void* block : blocks)
        std::free(block);
    // Written without the space: one fault per new page of the heap, about 380.
    EXPECT_LT(faults, 16);
}

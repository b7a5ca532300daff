// The start's heap, mapped in one call: what the allocator hands out next is already in memory.
#include "allocator_policy.h"
#include "start_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>

using quorvane::host::linux_host::prefillStartHeap;
using quorvane::host::linux_host::settleAllocatorThresholds;

namespace {

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Writes small blocks over three quarters of `prefilled` bytes, as a start does, and answers the page faults that
// took.
long faultsWritingSmallBlocks(std::size_t prefilled)
{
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
    return faults;
}

} // namespace

TEST(StartHeap, TheNextSmallAllocationsTakeThePrefilledSpaceWithoutAFault)
{
    constexpr std::size_t prefilled = std::size_t{2} * 1024 * 1024;
    ASSERT_TRUE(prefillStartHeap(prefilled));
    // Written without the space: one fault per new page of the heap, about 380.
    EXPECT_LT(faultsWritingSmallBlocks(prefilled), 16);
}

// The program fixes the allocator's thresholds before it prefills: the prefill's blocks must stay under the size
// mapped on its own, or they leave the heap and nothing is prefilled.
TEST(StartHeap, ThePrefilledSpaceStaysWithTheProgramsAllocatorThresholds)
{
    ASSERT_TRUE(settleAllocatorThresholds());
    constexpr std::size_t prefilled = std::size_t{2} * 1024 * 1024;
    ASSERT_TRUE(prefillStartHeap(prefilled));
    EXPECT_LT(faultsWritingSmallBlocks(prefilled), 16);
}

#include "start_heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace quorvane::host::linux_host {

namespace {

// Under the allocator's smallest threshold for giving a block a mapping of its own: taken from the heap.
constexpr std::size_t blockBytes = 96 * 1024;

void* heldFences = nullptr;

} // namespace

bool prefillStartHeap(std::size_t bytes)
{
    const std::size_t count = (bytes + blockBytes - 1) / blockBytes;
    if (count == 0)
        return false;
    std::vector<void*> blocks;
    blocks.reserve(count + 1);
    for (std::size_t i = 0; i <= count; ++i) {
        if (void* block = std::malloc(blockBytes))
            blocks.push_back(block);
    }
    if (blocks.size() < 2) {
        for (void* block : blocks)
            std::free(block);
        return false;
    }
    std::sort(blocks.begin(), blocks.end(), [](void* a, void* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    });
    // The highest block, cut down in place to a few bytes, stays for the life of the process: with it above
    // them, the freed blocks are free space inside the heap, not its unused top, which the allocator would
    // hand back to the system at once.
    void* const fence = std::realloc(blocks.back(), 64);
    blocks.pop_back();
    if (fence) {
        // Held, not lost: each fence points to the one before it, the last one from here, so a leak checker
        // sees them kept.
        *static_cast<void**>(fence) = heldFences;
        heldFences = fence;
    }

    bool filled = false;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(blocks.front()) + page - 1) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(fence) & ~(page - 1);
    // Only one run of adjacent blocks below the fence, as a heap's top gives them: never a range with others'
    // memory in it.
    if (end > start && end - start <= blocks.size() * (blockBytes + page))
        filled = ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
    for (void* block : blocks)
        std::free(block);
    return filled;
}

} // namespace quorvane::host::linux_host

// Once a large document was read, the allocator's thresholds have grown with the reader's freed buffers; they are
// fixed back when the large reader is given back, and not before (not at start, not while reading, not when no
// large document came). Read through the allocator's own counts: blocks mapped on their own, and the main pool's
// free top. Its own process: the thresholds are fixed once per process.
#include "core/json_document.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

#ifdef __GLIBC__
constexpr std::size_t kMiB = 1024 * 1024;

// Through a volatile pointer: a block taken and freed unused may otherwise never reach the allocator.
void* volatile lastTaken = nullptr;

void* take(std::size_t bytes)
{
    lastTaken = std::malloc(bytes);
    return lastTaken;
}

void release(void* block)
{
    lastTaken = block;
    std::free(lastTaken);
}

// Past all the free space the allocator holds, a request is served either by growing a pool or by a mapping of
// its own, as its size stands to the mapping threshold.
std::size_t pastTheFreeSpace(std::size_t extra)
{
    return mallinfo2().fordblks + extra;
}

bool mappedOnItsOwn()
{
    const std::size_t before = mallinfo2().hblks;
    void* block = take(pastTheFreeSpace(512 * 1024));
    const bool mapped = mallinfo2().hblks > before;
    release(block);
    return mapped;
}

// The main pool's free top once it was grown by 4 MiB of blocks below any mapping threshold, freed again.
std::size_t topLeftAfterGrowingByFourMiB()
{
    std::vector<void*> blocks;
    for (std::size_t taken = 0, total = pastTheFreeSpace(4 * kMiB); taken < total; taken += 96 * 1024)
        blocks.push_back(take(96 * 1024));
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        release(*block);
    return mallinfo2().keepcost;
}
#endif

} // namespace

TEST(ReaderRest, TheAllocatorsThresholdsAreFixedOnceTheLargeReaderIsGivenBackAndNotBefore)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the thresholds are the GNU allocator's";
#else
    // Where a room read whole leaves the allocator: a freed mapped block of 30 MiB has raised both thresholds.
    release(take(30 * kMiB));
    const auto raised = [](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_LT(pastTheFreeSpace(512 * 1024), 30 * kMiB);
        EXPECT_FALSE(mappedOnItsOwn());
        EXPECT_GE(topLeftAfterGrowingByFourMiB(), 3 * kMiB);
    };
    raised("at start");

    const QByteArray small(R"({"rooms":[{"id":1,"name":"a"}]})");
    ASSERT_TRUE(qv::JsonDocument::read(small));
    qv::JsonDocument::giveBackLargeReader();
    raised("given back after a small document");

    std::string large = R"({"messages":[)";
    for (int i = 0; i < 100000; ++i)
        large += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"body":"x"})";
    large += "]}";
    ASSERT_GT(large.size(), kMiB);
    ASSERT_TRUE(qv::JsonDocument::read(QByteArray::fromStdString(large)));
    ASSERT_GT(qv::JsonDocument::keptReaderBytes(), kMiB);
    raised("a large document read, its reader kept");

    qv::JsonDocument::giveBackLargeReader();
    EXPECT_TRUE(mappedOnItsOwn()) << "blocks of 128 KiB and more mapped on their own again";
    EXPECT_LE(topLeftAfterGrowingByFourMiB(), 2 * kMiB) << "a free top past 1 MiB given back as blocks are freed";
    // Fixed for good: another large document and its reader's freed buffers no longer raise them.
    ASSERT_TRUE(qv::JsonDocument::read(QByteArray::fromStdString(large)));
    qv::JsonDocument::giveBackLargeReader();
    release(take(30 * kMiB));
    EXPECT_TRUE(mappedOnItsOwn());
    EXPECT_LE(topLeftAfterGrowingByFourMiB(), 2 * kMiB);
#endif
}

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "store/heap_ahead.h"

namespace {

std::uintptr_t HeapEnd() {
    return reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

// How many of the pages from first to last are in memory.
std::size_t ResidentPages(std::uintptr_t first, std::uintptr_t last) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    first &= ~(page - 1);
    std::vector<unsigned char> resident((last - first + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(first), last - first, resident.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (const unsigned char flags : resident)
        count += flags & 1;
    return count;
}

// The heap grows under blocks written as they are allocated, while the thread faults in the
// grown part.
TEST(HeapAhead, FaultsInWhatTheHeapTakesWithoutChangingAByte) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator takes no memory through the heap's end";
#endif
    constexpr std::size_t kBlock = 1000;
    std::vector<unsigned char*> blocks;
    auto allocateWritten = [&blocks] {
        blocks.push_back(static_cast<unsigned char*>(std::malloc(kBlock)));
        std::memset(blocks.back(), static_cast<int>(blocks.size() & 0xFF), kBlock);
    };
    kelvane::HeapAhead ahead(std::size_t{64} << 20);
    const std::uintptr_t start = HeapEnd();
    while (HeapEnd() == start && blocks.size() < 100000)
        allocateWritten();
    const std::uintptr_t grown = HeapEnd();
    ASSERT_GE(grown - start, kelvane::HeapAhead::kGrowthStep) << "the heap did not grow";
    for (int i = 0; i < 2000; ++i)
        allocateWritten();
    ahead.WaitCaughtUp();

    // Beyond the last block (and the heap's mark after it) nothing was written.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t unwritten =
        (reinterpret_cast<std::uintptr_t>(blocks.back()) + kBlock) / page * page + 2 * page;
    ASSERT_LT(unwritten, grown);
    EXPECT_EQ(ResidentPages(unwritten, grown), (grown - unwritten) / page);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto value = static_cast<unsigned char>((i + 1) & 0xFF);
        for (std::size_t at = 0; at < kBlock; at += 97)
            ASSERT_EQ(blocks[i][at], value) << "block " << i;
    }
    for (unsigned char* block : blocks)
        std::free(block);
}

// Memory freed in the middle of the heap stays in memory; once faulting in ends it goes back
// to the system.
TEST(HeapAhead, GivesBackWhatTheHeapHoldsFreeWhenItEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has a trim of its own";
#endif
    constexpr std::size_t kBlock = 64 * 1024;  // below the size that is mapped apart
    std::optional<kelvane::HeapAhead> ahead(std::in_place, std::size_t{64} << 20);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(static_cast<unsigned char*>(std::malloc(kBlock)));
        std::memset(blocks.back(), 1, kBlock);
    }
    void* after = std::malloc(kBlock);  // keeps the freed blocks from the heap's end
    std::memset(after, 1, kBlock);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(blocks.front()) + page;
    const auto last = reinterpret_cast<std::uintptr_t>(blocks.back()) + kBlock - page;
    ASSERT_GT(last, first);
    for (unsigned char* block : blocks)
        std::free(block);
    const std::size_t pages = (last - first) / page;
    ASSERT_GT(ResidentPages(first, last), pages / 2) << "freed memory left at once";

    ahead.reset();
    EXPECT_LT(ResidentPages(first, last), pages / 4);
    std::free(after);
}

}  // namespace

#include "store/freed_memory.h"

#include <alloca.h>
#include <malloc.h>
#include <pthread.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "base/wipe_memory.h"

namespace kelvane {
namespace {

// Any value serves; this one is neither zero nor text.
constexpr int kFreedByte = 0xA5;

// glibc caches up to seven freed blocks of each size up to 1032 bytes per thread and leaves
// them as they were. Taking more than that of every size empties the cache into blocks that
// are overwritten here, and giving them back puts only overwritten blocks into it.
void EmptyAllocatorCache() {
    constexpr std::size_t kLargestCached = 1032;
    constexpr std::size_t kStep = 16;
    constexpr std::size_t kPerSize = 16;
    for (std::size_t size = 8; size <= kLargestCached; size += kStep) {
        std::array<void*, kPerSize> blocks{};
        for (void*& block : blocks) {
            block = std::malloc(size);
            if (block != nullptr)
                WipeMemory(block, size);
        }
        for (void* block : blocks)
            std::free(block);
    }
}

// The stacks of threads that ended stay mapped for the next threads, with what their frames
// held. Threads started at once each take one of them and overwrite it nearly whole.
void OverwriteEndedThreadStacks() {
    constexpr int kStacks = 4;
    constexpr std::size_t kMargin = 128 * 1024;  // the thread's own frames and guard
    std::size_t size = 0;
    pthread_attr_t defaults;
    if (::pthread_getattr_default_np(&defaults) != 0)
        return;
    ::pthread_attr_getstacksize(&defaults, &size);
    ::pthread_attr_destroy(&defaults);
    if (size <= 2 * kMargin)
        return;
    std::latch allWiped(kStacks);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStacks; ++i) {
        threads.emplace_back([&allWiped, depth = size - kMargin] {
            void* area = alloca(depth);
            WipeMemory(area, depth);
            allWiped.arrive_and_wait();  // each keeps its stack until all have taken one
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace

void OverwriteFreedBlocks() {
    ::mallopt(M_PERTURB, kFreedByte);
}

// A frame as deep as the handlers' deepest, overwritten; the compiler may neither drop it nor
// inline it into the caller, whose own frame must survive.
[[gnu::noinline]] void OverwriteStackBelow() {
    constexpr std::size_t kDepth = 256 * 1024;
    alignas(16) volatile unsigned char area[kDepth];
    WipeMemory(const_cast<unsigned char*>(area), kDepth);
}

void ScrubFreedMemory() {
    EmptyAllocatorCache();
    OverwriteStackBelow();
    OverwriteEndedThreadStacks();
    ::malloc_trim(0);  // free pages go back to the system, which hands out only zeroes
}

}  // namespace kelvane

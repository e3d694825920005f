#include "store/heap_ahead.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

namespace kelvane {
namespace {

using namespace std::chrono_literals;

// The heap's growth at a time when nobody asks for more (mallopt(3)).
constexpr std::size_t kDefaultTopPad = 128 * 1024;
// Faulted in at a time, so that the heap's own calls never wait long for the thread.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr auto kIdleStop = 500ms;
constexpr auto kPoll = 100us;

std::uintptr_t PageSize() {
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// The heap's end, on a page boundary.
std::uintptr_t HeapEnd() {
    return reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(PageSize() - 1);
}

}  // namespace

HeapAhead::HeapAhead(std::size_t bytes) : populatedTo_(HeapEnd()) {
    ::mallopt(M_TOP_PAD, static_cast<int>(kGrowthStep));
    thread_ = std::jthread([this, bytes](std::stop_token stop) { Run(stop, bytes); });
}

HeapAhead::~HeapAhead() {
    thread_.request_stop();
    thread_.join();
}

void HeapAhead::Run(std::stop_token stop, std::size_t bytes) {
    std::uintptr_t from = populatedTo_.load(std::memory_order_relaxed);
    std::size_t done = 0;
    auto lastGrowth = std::chrono::steady_clock::now();
    while (!stop.stop_requested() && done < bytes) {
        const std::uintptr_t end = HeapEnd();
        if (end <= from) {
            from = end;  // the heap gave memory back: it may grow again from there
            populatedTo_.store(from, std::memory_order_release);
            if (std::chrono::steady_clock::now() - lastGrowth > kIdleStop)
                break;
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        const std::size_t piece = std::min({end - from, kPieceBytes, bytes - done});
        // The pages are mapped as if written, their bytes left as they are. A heap that shrank
        // meanwhile leaves nothing there (ENOMEM); a kernel without the call ends the work.
        if (::madvise(reinterpret_cast<void*>(from), piece, MADV_POPULATE_WRITE) != 0 &&
            errno == EINVAL)
            break;
        from += piece;
        done += piece;
        populatedTo_.store(from, std::memory_order_release);
        lastGrowth = std::chrono::steady_clock::now();
    }
    ::mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
    // The work is over: the lines it read are freed, and the parse's threads left their memory
    // in arenas of their own. What the allocator holds free goes back to the system, off the
    // thread that waits for the user.
    ::malloc_trim(0);
    ended_.store(true, std::memory_order_release);
}

void HeapAhead::WaitCaughtUp() const {
    const std::uintptr_t end = HeapEnd();
    while (!ended_.load(std::memory_order_acquire) &&
           populatedTo_.load(std::memory_order_acquire) < end)
        std::this_thread::sleep_for(kPoll);
}

void FaultInHeapAhead(std::size_t bytes) {
    static std::optional<HeapAhead> current;
    current.reset();
    current.emplace(bytes);
}

}  // namespace kelvane

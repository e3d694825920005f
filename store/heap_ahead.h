#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

// The first write to each page of fresh memory costs a page fault, here about 3 µs a page:
// more than the work that fills it. The open of a large file takes some 20 000 fresh pages for
// its lines, cards and tree, a third of the start. While such work runs, a thread of its own
// faults in, ahead of it, the pages the allocator's heap takes from the system; the work then
// finds them in place.
namespace kelvane {

// Faulting in lasts while it lives. Only pages the heap holds are touched, never their bytes.
class HeapAhead {
public:
    // Starts faulting in what the heap takes from the system from now on, until bytes were
    // faulted in or the heap stopped growing for half a second. Meanwhile the heap grows by
    // kGrowthStep more than it needs at a time, so that there is something to fault in ahead
    // of the work that takes it. At the end the memory the allocator holds free is given back
    // to the system.
    explicit HeapAhead(std::size_t bytes);
    ~HeapAhead();  // stops and waits for the thread
    HeapAhead(const HeapAhead&) = delete;
    HeapAhead& operator=(const HeapAhead&) = delete;

    // Waits until what the heap holds is faulted in up to its end, or faulting in has ended.
    void WaitCaughtUp() const;

    static constexpr std::size_t kGrowthStep = std::size_t{16} << 20;

private:
    void Run(std::stop_token stop, std::size_t bytes);

    std::atomic<std::uintptr_t> populatedTo_;  // the heap is faulted in up to here
    std::atomic<bool> ended_{false};
    std::jthread thread_;
};

// A HeapAhead for the work to come, ending the previous one; the last one ends at exit. Called
// from the thread that opens databases.
void FaultInHeapAhead(std::size_t bytes);

}  // namespace kelvane

#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// What the benchmark programs share: a clock, a scratch directory and a console reporter that
// keeps each benchmark's time per iteration for the summary printed after the run.
namespace kelvane::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Ends in "/".
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override;

    // Seconds per iteration of the benchmark with this name (the fastest repetition), or a
    // negative value when it did not run.
    double Seconds(const std::string& name) const;

private:
    std::map<std::string, double> seconds_;
};

// Google Benchmark's set-up, with five repetitions and only their aggregates reported unless
// the command line asks for repetitions itself: single runs on a shared machine vary more
// than the ratios measured. argc and argv then hold what Google Benchmark left (they stay
// valid to the end of the program); false after an argument it does not know.
bool InitializeBenchmarks(int& argc, char**& argv);

// The "min" statistic of a benchmark's repetitions.
double Fastest(const std::vector<double>& values);

// Registers function(state, args...) as name, timed by the benchmark itself (manual time) in
// milliseconds, with the fastest repetition reported beside the aggregates. The caller sets how
// long it runs (Iterations or MinTime).
template <typename Function, typename... Args>
benchmark::internal::Benchmark* RegisterTimed(const std::string& name, Function function,
                                              Args... args) {
    return benchmark::RegisterBenchmark(name.c_str(), function, args...)
        ->ComputeStatistics("min", Fastest)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Writes a buffer three times the last-level cache (32 MB here), so that what follows starts
// from memory as a user's action after a pause does, at every size alike. A step repeated at
// once finds a small tree still in the caches and a large one not, and the difference is the
// machine's, not the program's.
void FlushCaches();

// "12.3 ms" for a time given in seconds.
std::string FormatTime(double seconds);

// Resident-set figures of this process from /proc/self/status, in KiB (0 when unknown).
long StatusKib(const char* field);  // "VmRSS:", "VmHWM:"

// Resets the resident-set high-water mark to the current resident size; false when the
// kernel does not support it.
bool ResetPeakRss();

}  // namespace kelvane::bench

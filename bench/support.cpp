/*
 * Gives the benchmark programs a scratch directory, file and cache helpers, memory figures and a
 * store of measured times. InitializeBenchmarks must run first. During the run the library passes
 * results to RecordingReporter::ReportRuns, which keeps the smallest time per name; afterwards
 * Seconds looks one up and FormatTime prints it, both taking a negative time to mean no result.
 */
#include "bench/support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace kelvane::bench {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvane-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern must be writable and afterwards holds the
    // directory's real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create " + pattern);
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Each repetition, or only the aggregates when the command line asks for those: then the
// "min" aggregate, which every benchmark here computes. The fastest counts: on a shared
// machine, other work only ever adds.
void RecordingReporter::ReportRuns(const std::vector<Run>& reports) {
    for (const Run& run : reports) {
        // A failed run has no usable time, and zero iterations would divide by zero below.
        if (run.error_occurred || run.iterations == 0)
            continue;
        const bool repetition = run.run_type == Run::RT_Iteration;
        const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
        if (!repetition && !fastest)
            continue;
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        // The first result under a name is inserted; later ones can only lower it: 0.004 then
        // 0.003 leaves 0.003.
        const auto [place, added] = seconds_.try_emplace(run.run_name.str(), seconds);
        if (!added)
            place->second = std::min(place->second, seconds);
    }
    ConsoleReporter::ReportRuns(reports);
}

double RecordingReporter::Seconds(const std::string& name) const {
    // Names carry the benchmark's settings ("open/100000/manual_time"): match the start.
    for (const auto& [runName, value] : seconds_) {
        // The added slash keeps "open/1000" from matching "open/10000/manual_time".
        if (runName == name || runName.rfind(name + "/", 0) == 0)
            return value;
    }
    return -1;
}

bool InitializeBenchmarks(int& argc, char**& argv) {
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    const bool given = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::string_view(arg).starts_with("--benchmark_repetitions");
    });
    if (!given) {
        args.push_back(repetitions);
        args.push_back(aggregatesOnly);
    }
    argc = static_cast<int>(args.size());
    // Added after argc is taken, so that argv[argc] is null as in main. data() is read only after
    // this last push_back, which may move the elements.
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

double Fastest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

std::string ReadFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    struct stat info {};
    std::string bytes;
    if (::fstat(fd, &info) == 0)
        bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // read may return fewer bytes than asked, so it is repeated from done. End of file or an error
    // ends the loop, and the resize below cuts off what was not filled.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void FlushCaches() {
    // 96 << 17 is 12,582,912 words of 8 bytes. Static, so only the first call allocates them.
    static std::vector<std::uint64_t> buffer(std::size_t{96} << 17);  // 96 MB
    for (std::uint64_t& word : buffer)
        ++word;
    benchmark::ClobberMemory();
}

std::string FormatTime(double seconds) {
    char text[32];
    if (seconds < 0)
        return "-";
    if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    } else if (seconds < 1) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    }
    return text;
}

long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // field includes the colon; atol then skips the blanks and stops at the unit, so "VmRSS:
        // 5120 kB" gives 5120.
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length);
    }
    return 0;
}

bool ResetPeakRss() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    // Without the flush the byte would still sit in the stream's buffer, and a refusal by the
    // kernel would not show in the result.
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

}  // namespace kelvane::bench

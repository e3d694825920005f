#include "store/background_archive.h"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <utility>

namespace kelvane {
namespace {

constexpr int kLowestPriority = 19;

// On Linux every thread has a nice value of its own.
void LowerThisThreadsPriority() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
}

}  // namespace

BackgroundArchive::BackgroundArchive(std::string dbPath, std::string dbDir, std::string dbName,
                                     const FileIdentity& expected)
    : dbPath_(std::move(dbPath)),
      dbDir_(std::move(dbDir)),
      dbName_(std::move(dbName)),
      expected_(expected),
      worker_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

BackgroundArchive::~BackgroundArchive() {
    Discard();
}

void BackgroundArchive::Discard() {
    worker_.request_stop();
    if (worker_.joinable())
        worker_.join();
    archive_.reset();  // removes the temporary file, with the file operations of this thread
}

void BackgroundArchive::Run(std::stop_token stop) {
    LowerThisThreadsPriority();
    try {
        std::unique_ptr<PreparedArchive> archive =
            PreparedArchive::Make(dbPath_, dbDir_, dbName_, stop, [this] {
                phase_.store(kOpened, std::memory_order_release);
                phase_.notify_all();
            });
        // An archive of another file goes, and its temporary file with it.
        if (IsSameFile(archive->archived(), expected_))
            archive_ = std::move(archive);
    } catch (...) {
        // Nothing to hand over: the save makes the archive itself.
    }
    phase_.store(kDone, std::memory_order_release);
    phase_.notify_all();
}

void BackgroundArchive::WaitUntilOpened() const {
    phase_.wait(kStarted, std::memory_order_acquire);
}

void BackgroundArchive::Wait() {
    if (worker_.joinable())
        worker_.join();
}

std::unique_ptr<PreparedArchive> BackgroundArchive::Take() {
    Wait();
    return std::move(archive_);
}

}  // namespace kelvane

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
            PreparedArchive::Make(dbPath_, dbDir_, dbName_, stop);
        if (!IsSameFile(archive->archived(), expected_)) {
            failure_ = "файл \"" + dbPath_ + "\" уже не тот, что был прочитан при открытии";
            return;  // the archive goes, and its temporary file with it
        }
        archive_ = std::move(archive);
    } catch (const std::exception& error) {
        failure_ = error.what();
    } catch (...) {
        failure_ = "неизвестная ошибка";
    }
}

void BackgroundArchive::Wait() {
    if (worker_.joinable())
        worker_.join();
}

std::unique_ptr<PreparedArchive> BackgroundArchive::Take() {
    Wait();
    return std::move(archive_);
}

bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.exists && b.exists && a.steady && b.steady && a.size == b.size &&
           a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanoseconds == b.mtimeNanoseconds &&
           a.device == b.device && a.inode == b.inode && a.sha256 == b.sha256;
}

}  // namespace kelvane

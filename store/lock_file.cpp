/*
 * Takes, waits for and gives up an exclusive flock on a named file in an open folder. TryTake
 * opens or creates the file, checks its kind and owner, locks it and makes sure the name still
 * leads to it; only then does fd_ keep the descriptor, which is what Taken tests. Take repeats
 * this while the lock is held elsewhere, and Release undoes it.
 */
#include "store/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

#include "store/file_ops.h"

namespace kelvane {
namespace {

constexpr mode_t kOwnerOnlyMode = 0600;
constexpr auto kRetryInterval = std::chrono::milliseconds(20);
// A holder's release removes the file: the one opened may be gone by the time it is locked.
constexpr int kReleasedAttempts = 10;
// The pid written, padded so that a shorter pid leaves no digit of a longer one behind.
constexpr std::size_t kPidField = 11;

// An inode number is unique only within its device; it is not reused while the file is open, so a
// match can be relied on.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

LockFile::LockFile(const FileDescriptor& dir, std::string name, std::string shownPath)
    : dir_(dir), name_(std::move(name)), shownPath_(std::move(shownPath)) {}

LockFile::~LockFile() {
    Release();
}

LockFile::Outcome LockFile::Unavailable(std::string reason) {
    failure_ = std::move(reason);
    return Outcome::kUnavailable;
}

LockFile::Outcome LockFile::TryTake() {
    if (Taken())
        return Outcome::kTaken;
    FileOps& ops = CurrentFileOps();
    for (int attempt = 0; attempt < kReleasedAttempts; ++attempt) {
        const int fd =
            ops.Openat(dir_.get(), name_.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kOwnerOnlyMode);
        if (fd < 0)
            return Unavailable(std::strerror(errno));
        FileDescriptor opened(fd);
        struct stat info {};
        if (ops.Fstat(fd, &info) != 0)
            return Unavailable(std::strerror(errno));
        if (!S_ISREG(info.st_mode))
            return Unavailable(std::string(FileKindName(info.st_mode)) + ", а не обычный файл");
        if (info.st_uid != ::geteuid())
            return Unavailable("файл принадлежит другому пользователю");
        if (info.st_nlink > 1)
            return Unavailable("у файла есть другие имена (жёсткие ссылки)");
        if (ops.Flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                return Outcome::kHeld;
            return Unavailable(std::strerror(errno));
        }
        // Between this run's open and its flock, the holder may remove the file and a third run
        // create and lock a new one. Without this check both runs would hold a lock, each on its
        // own file.
        struct stat named {};
        if (info.st_nlink == 0 ||
            ops.Fstatat(dir_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameFile(info, named))
            continue;  // the holder let go and removed it meanwhile
        std::string pid = std::to_string(::getpid());
        // Pid 1234 becomes 4 digits, 6 spaces and a newline: 11 bytes.
        pid.resize(kPidField - 1, ' ');
        pid += '\n';
        ops.Write(fd, pid.data(), pid.size());  // for the message only
        fd_ = opened.release();
        return Outcome::kTaken;
    }
    return Unavailable("файл всё время пересоздают");
}

LockFile::Outcome LockFile::Take(std::chrono::milliseconds timeout,
                                 const std::function<bool()>& giveUp) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tried at least once, even with a timeout of 0. With 50 ms the tries come at about 0, 20,
        // 40 and 60 ms, so the wait can run over by about one interval.
        const Outcome outcome = TryTake();
        if (outcome != Outcome::kHeld || std::chrono::steady_clock::now() >= until ||
            (giveUp && giveUp()))
            return outcome;
        std::this_thread::sleep_for(kRetryInterval);
    }
}

void LockFile::Release() {
    if (!Taken())
        return;
    FileOps& ops = CurrentFileOps();
    // Closing first would let another run lock the file and then lose its name to this removal.
    ops.Unlinkat(dir_.get(), name_.c_str(), 0);
    ops.Close(std::exchange(fd_, -1));
}

pid_t LockFile::HolderPid() const {
    FileOps& ops = CurrentFileOps();
    const FileDescriptor fd(
        ops.Openat(dir_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    struct stat info {};
    if (fd.get() < 0 || ops.Fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    char text[kPidField] = {};
    const ssize_t got = ops.Read(fd.get(), text, sizeof text);
    if (got <= 0)
        return 0;
    pid_t pid = 0;
    // Parsing stops at the first padding space, and the range is bounded by got because text need
    // not end in a null byte.
    const auto [end, error] = std::from_chars(text, text + got, pid);
    return error == std::errc() && end != text && pid > 0 ? pid : 0;
}

}  // namespace kelvane

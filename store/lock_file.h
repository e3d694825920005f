#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "store/file_io.h"

// A lock held by the kernel (flock) on a file of a lock folder (store/lock_folder.h): it goes
// with its process, however that ends, so a lock left by a killed run is simply free. The file
// is opened with O_NOFOLLOW | O_NONBLOCK and used only when it is a regular file of the
// user's own with one link: a FIFO, a device, a link or a file of someone else at its name
// never holds anything up, it only makes the lock unavailable. The holder's pid is written
// into the file for the message that names it.
namespace kelvane {

class LockFile {
public:
    enum class Outcome {
        kTaken,
        kHeld,         // another open file (another run) holds it
        kUnavailable,  // no lock can be had there: Failure() says why
    };

    // name is one component within dir, which must outlive the lock.
    LockFile(const FileDescriptor& dir, std::string name, std::string shownPath);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // One try, without waiting.
    Outcome TryTake();
    // Tries until it is taken, timeout has passed or giveUp says so (asked between tries).
    Outcome Take(std::chrono::milliseconds timeout, const std::function<bool()>& giveUp);
    // Removes the file while still holding it, then lets go.
    void Release();

    bool Taken() const { return fd_ >= 0; }
    // The pid the holder wrote; 0 when unknown.
    pid_t HolderPid() const;
    const std::string& ShownPath() const { return shownPath_; }
    const std::string& Failure() const { return failure_; }

private:
    Outcome Unavailable(std::string reason);

    const FileDescriptor& dir_;
    const std::string name_;
    const std::string shownPath_;
    std::string failure_;
    int fd_ = -1;
};

}  // namespace kelvane

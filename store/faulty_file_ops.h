#pragma once

#include <cerrno>
#include <cstddef>
#include <limits>

#include "store/file_ops.h"

// File operations with faults set by its fields, for tests of the save path. Install with
// ScopedFileOps. Calls that are not set to fail are the real ones, so a save that survives
// the faults really writes its file.
namespace kelvane {

class FaultyFileOps : public FileOps {
public:
    static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

    // Writes fail with writeErrno once this many bytes have been written in all.
    std::size_t failWriteAfterBytes = kNever;
    int writeErrno = ENOSPC;
    // Each write passes at most this many bytes (short writes).
    std::size_t maxBytesPerWrite = kNever;
    // Every first write call fails with EINTR before it is passed on.
    bool interruptWrites = false;
    bool failFsync = false;
    bool failRename = false;
    // Opens fail, of directories and of files.
    bool failOpen = false;

    // What happened, for the test to look at.
    std::size_t bytesWritten = 0;
    std::size_t writeCalls = 0;

    int Open(const char* path, int flags, mode_t mode) override;
    int Openat(int dirFd, const char* name, int flags, mode_t mode) override;
    ssize_t Write(int fd, const void* data, std::size_t size) override;
    int Fsync(int fd) override;
    int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override;

private:
    bool interruptNext_ = true;
};

}  // namespace kelvane

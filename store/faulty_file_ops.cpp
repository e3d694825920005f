/*
 * Checks a fault field before handing a call to the real FileOps; a call set to fail answers as
 * the kernel would, with -1 and errno. Write alone carries state between calls.
 */
#include "store/faulty_file_ops.h"

#include <algorithm>
#include <cerrno>

namespace kelvane {

int FaultyFileOps::Open(const char* path, int flags, mode_t mode) {
    if (failOpen) {
        errno = EACCES;
        return -1;
    }
    return FileOps::Open(path, flags, mode);
}

int FaultyFileOps::Openat(int dirFd, const char* name, int flags, mode_t mode) {
    if (failOpen) {
        errno = EACCES;
        return -1;
    }
    return FileOps::Openat(dirFd, name, flags, mode);
}

ssize_t FaultyFileOps::Write(int fd, const void* data, std::size_t size) {
    ++writeCalls;
    if (interruptWrites && interruptNext_) {
        interruptNext_ = false;
        errno = EINTR;
        return -1;
    }
    // Set again before the limit check, so with interruptWrites on from the start, calls 1, 3 and
    // 5 get EINTR while 2, 4 and 6 go on.
    interruptNext_ = true;
    if (bytesWritten >= failWriteAfterBytes) {
        errno = writeErrno;
        return -1;
    }
    std::size_t allowed = std::min(size, maxBytesPerWrite);
    if (failWriteAfterBytes != kNever) {
        // With a limit of 10 and 8 bytes written, a 5-byte write passes 2. The check above keeps
        // this subtraction from wrapping.
        allowed = std::min(allowed, failWriteAfterBytes - bytesWritten);
    }
    const ssize_t written = FileOps::Write(fd, data, allowed);
    if (written > 0) {
        bytesWritten += static_cast<std::size_t>(written);
    }
    return written;
}

int FaultyFileOps::Fsync(int fd) {
    if (failFsync) {
        errno = EIO;
        return -1;
    }
    return FileOps::Fsync(fd);
}

int FaultyFileOps::Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) {
    if (failRename) {
        errno = EXDEV;
        return -1;
    }
    return FileOps::Renameat(fromDirFd, from, toDirFd, to);
}

}  // namespace kelvane

/*
 * Sits between a save and the real file operations: an overridden operation first passes through
 * Fails, which records it and decides by its position whether it fails, and otherwise goes on to
 * FileOps. Write has further faults of its own, namely no progress, a byte budget and short
 * pieces. A test sets the fields before the save and reads calls and spun afterwards.
 */
#include "tests/robustness/injected_faults.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t kSpinLimit = 1000;

}  // namespace

bool InjectedFaults::Fails(Op op) {
    calls.push_back(op);
    // The index starts at 0 and counts all kinds of operation together: with failCall 2 the third
    // call fails, whatever it is.
    if (calls.size() - 1 != failCall) {
        return false;
    }
    errno = failErrno;
    return true;
}

int InjectedFaults::Open(const char* path, int flags, mode_t mode) {
    return Fails(Op::kOpen) ? -1 : FileOps::Open(path, flags, mode);
}

ssize_t InjectedFaults::Write(int fd, const void* data, std::size_t size) {
    if (Fails(Op::kWrite)) {
        return -1;
    }
    if (writeNothing) {
        // Stops a caller that retries without end: the write that brings calls to 1000 entries
        // fails with EIO and sets spun.
        if (calls.size() < kSpinLimit) {
            return 0;
        }
        spun = true;
        errno = EIO;
        return -1;
    }
    if (bytesWritten >= failAfterBytes) {
        errno = writeErrno;
        return -1;
    }
    std::size_t allowed = std::min(size, maxBytesPerWrite);
    // Cuts the write that would cross the budget: with failAfterBytes 10, 8 bytes written and size
    // 5, 2 bytes go through and the next write fails. The check above keeps the subtraction from
    // wrapping.
    if (failAfterBytes != kNever) {
        allowed = std::min(allowed, failAfterBytes - bytesWritten);
    }
    const ssize_t written = FileOps::Write(fd, data, allowed);
    if (written > 0) {
        bytesWritten += static_cast<std::size_t>(written);
    }
    return written;
}

int InjectedFaults::Fsync(int fd) {
    return Fails(Op::kFsync) ? -1 : FileOps::Fsync(fd);
}

int InjectedFaults::Fchmod(int fd, mode_t mode) {
    return Fails(Op::kFchmod) ? -1 : FileOps::Fchmod(fd, mode);
}

int InjectedFaults::Close(int fd) {
    if (Fails(Op::kClose)) {
        // A failing close still releases the descriptor, as on Linux.
        FileOps::Close(fd);
        // Set after the real close, which may itself change errno.
        errno = failErrno;
        return -1;
    }
    return FileOps::Close(fd);
}

int InjectedFaults::Rename(const char* from, const char* to) {
    return Fails(Op::kRename) ? -1 : FileOps::Rename(from, to);
}

int InjectedFaults::Unlink(const char* path) {
    return Fails(Op::kUnlink) ? -1 : FileOps::Unlink(path);
}

const char* OpName(InjectedFaults::Op op) {
    switch (op) {
        case InjectedFaults::Op::kOpen:
            return "open";
        case InjectedFaults::Op::kWrite:
            return "write";
        case InjectedFaults::Op::kFsync:
            return "fsync";
        case InjectedFaults::Op::kFchmod:
            return "fchmod";
        case InjectedFaults::Op::kClose:
            return "close";
        case InjectedFaults::Op::kRename:
            return "rename";
        case InjectedFaults::Op::kUnlink:
            return "unlink";
    }
    return "?";
}

/*
 * Wraps the real file operations so that a call first goes through Fails, which records it and
 * decides whether it returns -1 with errno set or continues to FileOps. Write adds further stages
 * in a fixed order: interruption, writing nothing, the byte limit, shortening and damage. Tests
 * steer all this through public members. The counters calls and bytesWritten run across all
 * descriptors, so a position means a place in the whole run, not in one file.
 */
#include "tests/support/injected_faults.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Number of recorded calls, of all kinds, at which a write that reports zero bytes turns into an
// error, so that a caller retrying without end is stopped.
constexpr std::size_t kSpinLimit = 1000;

}  // namespace

bool InjectedFaults::Fails(Op op) {
    // Recorded before any decision: failed calls count too, and the current call's index is
    // calls.size() - 1.
    calls.push_back(op);
    // An operation listed here fails with its own errno, even when failCall names this same call.
    if (const auto every = failEvery.find(op); every != failEvery.end()) {
        errno = every->second;
        return true;
    }
    // With failCall at 2 the third call fails: calls.size() is 3 by then, and 3 - 1 is 2.
    if (calls.size() - 1 != failCall) {
        return false;
    }
    errno = failErrno;
    return true;
}

bool InjectedFaults::Interrupts() {
    if (!interruptWrites) {
        return false;
    }
    // The flag flips at each write that gets here, giving fail, pass, fail; a retry straight after
    // EINTR gets through.
    const bool interrupt = interruptNext_;
    interruptNext_ = !interruptNext_;
    if (interrupt) {
        errno = EINTR;
    }
    return interrupt;
}

int InjectedFaults::Open(const char* path, int flags, mode_t mode) {
    return Fails(Op::kOpen) ? -1 : FileOps::Open(path, flags, mode);
}

int InjectedFaults::Openat(int dirFd, const char* name, int flags, mode_t mode) {
    return Fails(Op::kOpenat) ? -1 : FileOps::Openat(dirFd, name, flags, mode);
}

int InjectedFaults::Fstat(int fd, struct stat* info) {
    return Fails(Op::kFstat) ? -1 : FileOps::Fstat(fd, info);
}

int InjectedFaults::Fstatat(int dirFd, const char* name, struct stat* info, int flags) {
    return Fails(Op::kFstatat) ? -1 : FileOps::Fstatat(dirFd, name, info, flags);
}

ssize_t InjectedFaults::Readlinkat(int dirFd, const char* name, char* buffer, std::size_t size) {
    return Fails(Op::kReadlinkat) ? -1 : FileOps::Readlinkat(dirFd, name, buffer, size);
}

ssize_t InjectedFaults::Read(int fd, void* buffer, std::size_t size) {
    return Fails(Op::kRead) ? -1 : FileOps::Read(fd, buffer, size);
}

ssize_t InjectedFaults::Write(int fd, const void* data, std::size_t size) {
    // A write rejected by Fails skips Interrupts, so it does not use up a turn of the alternation.
    if (Fails(Op::kWrite) || Interrupts()) {
        return -1;
    }
    if (writeNothing) {
        if (calls.size() < kSpinLimit) {
            return 0;
        }
        spun = true;
        errno = EIO;
        return -1;
    }
    // The limit is checked before passing anything on, so with failAfterBytes at 0 the first write
    // already fails.
    if (bytesWritten >= failAfterBytes) {
        errno = writeErrno;
        return -1;
    }
    std::size_t allowed = std::min(size, maxBytesPerWrite);
    // A write that crosses the limit is shortened, not refused: with a limit of 10 and 8 bytes
    // through, a write of 5 passes 2 and the next one fails. The check above keeps the subtraction
    // from wrapping.
    if (failAfterBytes != kNever) {
        allowed = std::min(allowed, failAfterBytes - bytesWritten);
    }
    ssize_t written = 0;
    // The position counts over all writes: with damageByteAt 5, bytesWritten 4 and allowed 3, the
    // byte at index 1 is inverted. The caller's buffer is const, so the change is made in a copy.
    if (damageByteAt >= bytesWritten && damageByteAt < bytesWritten + allowed) {
        std::vector<char> damaged(static_cast<const char*>(data),
                                  static_cast<const char*>(data) + allowed);
        damaged[damageByteAt - bytesWritten] ^= '\xff';
        written = FileOps::Write(fd, damaged.data(), allowed);
    } else {
        written = FileOps::Write(fd, data, allowed);
    }
    // Only what the real write accepted is counted, which keeps later positions right after a
    // short write; -1 must not reach the unsigned cast.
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

int InjectedFaults::Fchmodat(int dirFd, const char* name, mode_t mode, int flags) {
    return Fails(Op::kFchmodat) ? -1 : FileOps::Fchmodat(dirFd, name, mode, flags);
}

off_t InjectedFaults::Lseek(int fd, off_t offset, int whence) {
    return Fails(Op::kLseek) ? -1 : FileOps::Lseek(fd, offset, whence);
}

int InjectedFaults::Close(int fd) {
    if (Fails(Op::kClose)) {
        // A failing close still releases the descriptor, as on Linux.
        const int error = errno;
        FileOps::Close(fd);
        // The real close may have changed errno, but the caller has to see the injected value.
        errno = error;
        return -1;
    }
    return FileOps::Close(fd);
}

int InjectedFaults::Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) {
    return Fails(Op::kRenameat) ? -1 : FileOps::Renameat(fromDirFd, from, toDirFd, to);
}

int InjectedFaults::RenameatNoReplace(int fromDirFd, const char* from, int toDirFd,
                                      const char* to) {
    return Fails(Op::kRenameatNoReplace) ? -1
                                         : FileOps::RenameatNoReplace(fromDirFd, from, toDirFd, to);
}

int InjectedFaults::Unlinkat(int dirFd, const char* name, int flags) {
    return Fails(Op::kUnlinkat) ? -1 : FileOps::Unlinkat(dirFd, name, flags);
}

int InjectedFaults::Mkdirat(int dirFd, const char* name, mode_t mode) {
    return Fails(Op::kMkdirat) ? -1 : FileOps::Mkdirat(dirFd, name, mode);
}

int InjectedFaults::ListDirectory(int dirFd, std::vector<std::string>& names) {
    return Fails(Op::kListDirectory) ? -1 : FileOps::ListDirectory(dirFd, names);
}

int InjectedFaults::RenameatExchange(int fromDirFd, const char* from, int toDirFd,
                                     const char* to) {
    return Fails(Op::kRenameatExchange) ? -1
                                        : FileOps::RenameatExchange(fromDirFd, from, toDirFd, to);
}

int InjectedFaults::Linkat(int fromDirFd, const char* from, int toDirFd, const char* to,
                           int flags) {
    return Fails(Op::kLinkat) ? -1 : FileOps::Linkat(fromDirFd, from, toDirFd, to, flags);
}

// Has no default case, so compilers that check enum switches can point out a new Op without a
// name.
const char* OpName(InjectedFaults::Op op) {
    switch (op) {
        case InjectedFaults::Op::kOpen:
            return "open";
        case InjectedFaults::Op::kOpenat:
            return "openat";
        case InjectedFaults::Op::kFstat:
            return "fstat";
        case InjectedFaults::Op::kFstatat:
            return "fstatat";
        case InjectedFaults::Op::kReadlinkat:
            return "readlinkat";
        case InjectedFaults::Op::kRead:
            return "read";
        case InjectedFaults::Op::kWrite:
            return "write";
        case InjectedFaults::Op::kFsync:
            return "fsync";
        case InjectedFaults::Op::kFchmod:
            return "fchmod";
        case InjectedFaults::Op::kFchmodat:
            return "fchmodat";
        case InjectedFaults::Op::kLseek:
            return "lseek";
        case InjectedFaults::Op::kClose:
            return "close";
        case InjectedFaults::Op::kRenameat:
            return "renameat";
        case InjectedFaults::Op::kRenameatNoReplace:
            return "renameat2 (noreplace)";
        case InjectedFaults::Op::kUnlinkat:
            return "unlinkat";
        case InjectedFaults::Op::kMkdirat:
            return "mkdirat";
        case InjectedFaults::Op::kListDirectory:
            return "list directory";
        case InjectedFaults::Op::kRenameatExchange:
            return "renameat2 (exchange)";
        case InjectedFaults::Op::kLinkat:
            return "linkat";
    }
    return "?";
}

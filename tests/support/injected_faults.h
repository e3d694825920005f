#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "store/file_ops.h"

// File operations that record every call and make the chosen ones fail, for tests of the
// store's file access. Install with kelvane::ScopedFileOps. Calls that are not chosen are the
// real ones, so a save that gets through really writes its file.
class InjectedFaults : public kelvane::FileOps {
public:
    static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

    enum class Op {
        kOpen,
        kOpenat,
        kFstat,
        kFstatat,
        kReadlinkat,
        kRead,
        kWrite,
        kFsync,
        kFchmod,
        kFchmodat,
        kLseek,
        kClose,
        kRenameat,
        kRenameatNoReplace,
        kUnlinkat,
        kMkdirat,
        kListDirectory,
        kRenameatExchange,
        kLinkat
    };

    // The call with this position in the sequence of calls fails with failErrno.
    std::size_t failCall = kNever;
    int failErrno = 0;
    // Every call of these operations fails, with the errno given.
    std::map<Op, int> failEvery;
    // Writes fail with writeErrno once this many bytes have gone through.
    std::size_t failAfterBytes = kNever;
    int writeErrno = ENOSPC;
    // Each write passes at most this many bytes.
    std::size_t maxBytesPerWrite = kNever;
    // Every other write fails with EINTR before it is passed on, the first one too.
    bool interruptWrites = false;
    // Every write reports that it wrote nothing.
    bool writeNothing = false;
    // The byte at this position of all the bytes written goes to the file with its bits
    // inverted: a medium that damages what it stores.
    std::size_t damageByteAt = kNever;

    std::vector<Op> calls;
    std::size_t bytesWritten = 0;
    // Set when writes that wrote nothing were retried without end; the fault then stops.
    bool spun = false;

    int Open(const char* path, int flags, mode_t mode) override;
    int Openat(int dirFd, const char* name, int flags, mode_t mode) override;
    int Fstat(int fd, struct stat* info) override;
    int Fstatat(int dirFd, const char* name, struct stat* info, int flags) override;
    ssize_t Readlinkat(int dirFd, const char* name, char* buffer, std::size_t size) override;
    ssize_t Read(int fd, void* buffer, std::size_t size) override;
    ssize_t Write(int fd, const void* data, std::size_t size) override;
    int Fsync(int fd) override;
    int Fchmod(int fd, mode_t mode) override;
    int Fchmodat(int dirFd, const char* name, mode_t mode, int flags) override;
    off_t Lseek(int fd, off_t offset, int whence) override;
    int Close(int fd) override;
    int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override;
    int RenameatNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to) override;
    int Unlinkat(int dirFd, const char* name, int flags) override;
    int Mkdirat(int dirFd, const char* name, mode_t mode) override;
    int ListDirectory(int dirFd, std::vector<std::string>& names) override;
    int RenameatExchange(int fromDirFd, const char* from, int toDirFd, const char* to) override;
    int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) override;

private:
    // Records the call; true when it is one to fail (errno is then set).
    bool Fails(Op op);
    // True when this write is to be interrupted (errno is then EINTR).
    bool Interrupts();

    bool interruptNext_ = true;
};

const char* OpName(InjectedFaults::Op op);

#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// The system calls the card store's file access goes through, behind one small interface so
// that a test can make any of them fail: an open, a look at a file, a write that stops after
// some bytes, short writes, a full medium, a failing fsync or rename. Every call behaves like
// its POSIX namesake: -1 with errno set on failure. A call on a path rather than within an
// open directory passes AT_FDCWD (stat is Fstatat(AT_FDCWD, path, &info, 0), unlink is
// Unlinkat(AT_FDCWD, path, 0)).
//
// The default methods are the real calls. A test derives from FileOps, overrides what it
// wants to break and installs its object with ScopedFileOps for the duration of a case:
//
//     struct FullDisk : kelvane::FileOps {
//         ssize_t Write(int, const void*, std::size_t) override { errno = ENOSPC; return -1; }
//     } fullDisk;
//     kelvane::ScopedFileOps use(fullDisk);
//     EXPECT_THROW(kelvane::WriteDatabase(path, keys, lines), kelvane::IoError);
//
// The tests have a ready-made one, InjectedFaults (tests/support/injected_faults.h), which
// records every call and fails the chosen ones.
//
// A substitute is installed for the thread that installs it: work on a thread of its own
// (the backup made in the background) goes on with the real calls, whatever a test installs
// meanwhile.
namespace kelvane {

class FileOps {
public:
    virtual ~FileOps() = default;

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Openat(int dirFd, const char* name, int flags, mode_t mode);
    virtual int Fstat(int fd, struct stat* info);
    virtual int Fstatat(int dirFd, const char* name, struct stat* info, int flags);
    virtual ssize_t Readlinkat(int dirFd, const char* name, char* buffer, std::size_t size);
    virtual ssize_t Read(int fd, void* buffer, std::size_t size);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual int Fsync(int fd);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fchmodat(int dirFd, const char* name, mode_t mode, int flags);
    virtual off_t Lseek(int fd, off_t offset, int whence);
    virtual int Close(int fd);
    virtual int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to);
    // renameat2 with RENAME_NOREPLACE: EEXIST when to exists, EINVAL where the file system
    // cannot rename without replacing.
    virtual int RenameatNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to);
    virtual int Unlinkat(int dirFd, const char* name, int flags);
    virtual int Mkdirat(int dirFd, const char* name, mode_t mode);
    // The names in the directory dirFd, "." and ".." among them, into names: openat(dirFd,
    // ".") for reading (dirFd may be an O_PATH descriptor), fdopendir, readdir, closedir.
    virtual int ListDirectory(int dirFd, std::vector<std::string>& names);
    virtual int Flock(int fd, int operation);
    virtual int Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags);
    // renameat2 with RENAME_EXCHANGE: both names stay, each now naming the other's file;
    // EINVAL or ENOSYS where the file system cannot do it.
    virtual int RenameatExchange(int fromDirFd, const char* from, int toDirFd, const char* to);
};

// The operations in use on this thread: the real ones unless a ScopedFileOps of this thread
// is alive.
FileOps& CurrentFileOps();

// Installs a substitute for this thread for its lifetime, then restores the previous one.
class ScopedFileOps {
public:
    explicit ScopedFileOps(FileOps& substitute);
    ~ScopedFileOps();
    ScopedFileOps(const ScopedFileOps&) = delete;
    ScopedFileOps& operator=(const ScopedFileOps&) = delete;

private:
    FileOps* previous_;
};

}  // namespace kelvane

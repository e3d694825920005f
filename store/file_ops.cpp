/*
 * Hands file operations to the system and picks, for each thread, the object that receives them.
 * Nested ScopedFileOps objects form a stack through previous_, so they must end in reverse order,
 * on the thread that made them.
 */
#include "store/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat, renameat2
#include <memory>

namespace kelvane {
namespace {

FileOps& RealFileOps() {
    // Built on first use and shared by all threads; it has no fields, so they share no state
    // through it.
    static FileOps real;
    return real;
}

// Not owned; null means the real calls.
thread_local FileOps* current = nullptr;

}  // namespace

int FileOps::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int FileOps::Openat(int dirFd, const char* name, int flags, mode_t mode) {
    return ::openat(dirFd, name, flags, mode);
}

int FileOps::Fstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}

int FileOps::Fstatat(int dirFd, const char* name, struct stat* info, int flags) {
    return ::fstatat(dirFd, name, info, flags);
}

ssize_t FileOps::Readlinkat(int dirFd, const char* name, char* buffer, std::size_t size) {
    return ::readlinkat(dirFd, name, buffer, size);
}

ssize_t FileOps::Read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t FileOps::Write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

int FileOps::Fsync(int fd) {
    return ::fsync(fd);
}

int FileOps::Fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int FileOps::Fchmodat(int dirFd, const char* name, mode_t mode, int flags) {
    return ::fchmodat(dirFd, name, mode, flags);
}

off_t FileOps::Lseek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}

int FileOps::Close(int fd) {
    return ::close(fd);
}

int FileOps::Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) {
    return ::renameat(fromDirFd, from, toDirFd, to);
}

int FileOps::RenameatNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to) {
    // The kernel checks and renames in one step, so a file created at the last moment is not
    // overwritten.
    return ::renameat2(fromDirFd, from, toDirFd, to, RENAME_NOREPLACE);
}

int FileOps::Unlinkat(int dirFd, const char* name, int flags) {
    return ::unlinkat(dirFd, name, flags);
}

int FileOps::Mkdirat(int dirFd, const char* name, mode_t mode) {
    return ::mkdirat(dirFd, name, mode);
}

int FileOps::ListDirectory(int dirFd, std::vector<std::string>& names) {
    // A fresh descriptor, since an O_PATH one cannot be read. It has its own offset, so each
    // listing starts at the first entry, and closedir leaves the caller's dirFd open.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return -1;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listFd), ::closedir);
    if (!listing) {
        // A failed fdopendir does not take over listFd, so it is closed here, and close could
        // overwrite the errno the caller needs.
        const int error = errno;
        ::close(listFd);
        errno = error;
        return -1;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so a stale value would look like a failure.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            return errno == 0 ? 0 : -1;
        }
        // Copied, as the next readdir may overwrite the entry. Names are appended, and those
        // already read stay after a failure.
        names.emplace_back(entry->d_name);
    }
}

int FileOps::Flock(int fd, int operation) {
    return ::flock(fd, operation);
}

int FileOps::Linkat(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) {
    return ::linkat(fromDirFd, from, toDirFd, to, flags);
}

int FileOps::RenameatExchange(int fromDirFd, const char* from, int toDirFd, const char* to) {
    // Both names must exist already.
    return ::renameat2(fromDirFd, from, toDirFd, to, RENAME_EXCHANGE);
}

FileOps& CurrentFileOps() {
    return current != nullptr ? *current : RealFileOps();
}

ScopedFileOps::ScopedFileOps(FileOps& substitute) : previous_(current) {
    // Only the address is kept, so the substitute must outlive this object.
    current = &substitute;
}

ScopedFileOps::~ScopedFileOps() {
    // Goes back to the saved pointer rather than null: with B installed inside A, the end of B
    // brings A back.
    current = previous_;
}

}  // namespace kelvane

#include "store/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>  // renameat, renameat2

namespace kelvane {
namespace {

FileOps& RealFileOps() {
    static FileOps real;
    return real;
}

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

int FileOps::Close(int fd) {
    return ::close(fd);
}

int FileOps::Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) {
    return ::renameat(fromDirFd, from, toDirFd, to);
}

int FileOps::RenameatNoReplace(int fromDirFd, const char* from, int toDirFd, const char* to) {
    return ::renameat2(fromDirFd, from, toDirFd, to, RENAME_NOREPLACE);
}

int FileOps::Unlinkat(int dirFd, const char* name, int flags) {
    return ::unlinkat(dirFd, name, flags);
}

FileOps& CurrentFileOps() {
    return current != nullptr ? *current : RealFileOps();
}

ScopedFileOps::ScopedFileOps(FileOps& substitute) : previous_(current) {
    current = &substitute;
}

ScopedFileOps::~ScopedFileOps() {
    current = previous_;
}

}  // namespace kelvane

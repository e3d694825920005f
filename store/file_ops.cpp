#include "store/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace kelvane {
namespace {

FileOps& RealFileOps() {
    static FileOps real;
    return real;
}

FileOps* current = nullptr;

}  // namespace

int FileOps::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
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

int FileOps::Rename(const char* from, const char* to) {
    return std::rename(from, to);
}

int FileOps::Unlink(const char* path) {
    return ::unlink(path);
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

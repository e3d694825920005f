/*
 * Keeps the bytes in a memfd and names it through /proc/self/fd, so the path works only while this
 * object holds the descriptor open.
 */
#include "fuzz/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

MemoryFile::MemoryFile() : fd_(memfd_create("kelvane-fuzz", 0)) {
    if (fd_ < 0) {
        std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    close(fd_);
}

void MemoryFile::Fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) {
        std::abort();
    }
    std::size_t done = 0;
    // A write may be short, so each round continues at the offset reached.
    while (done < size) {
        const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An anonymous in-memory file reachable by a path, so the readers that take a path can be fed
// each fuzz input without touching the disk.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the file's whole content.
    void Fill(const std::uint8_t* data, std::size_t size);

    const std::string& Path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

#pragma once

#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The directory, ending in "/".
    const std::string& Path() const { return path_; }

    // The names of the directory's entries, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

#pragma once

#include <filesystem>
#include <string>

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The full path of name inside the directory.
    std::string File(const std::string& name) const;
    // The names of the entries in the directory, sorted.
    std::string Listing() const;

private:
    std::filesystem::path path_;
};

// Sets the process umask for a scope.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned previous_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// Permission bits of the file (not following a link).
unsigned FileMode(const std::string& path);

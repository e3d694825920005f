#pragma once

#include <string>
#include <vector>

// A fresh directory under the system's temporary directory for one test, removed with
// everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, ending in "/".
    const std::string& Path() const { return path_; }
    // The full path of name inside the directory.
    std::string File(const std::string& name) const { return path_ + name; }
    // The names of the entries in the directory, sorted.
    std::vector<std::string> Names() const;
    // The same names joined by single spaces.
    std::string Listing() const;

private:
    std::string path_;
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

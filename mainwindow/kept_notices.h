#pragma once

#include <string>
#include <vector>

// The messages a run leaves for the next start, such as where it wrote a copy of its cards:
// in the notice file beside the settings file, or in the program's data folder when that
// cannot take them.
class KeptNotices {
public:
    // exeDir is the directory that holds the settings file, ending in a separator.
    explicit KeptNotices(std::string exeDir);

    // On stderr at once, and in the first notice file that takes it.
    void Keep(const std::string& text) const;
    // What earlier runs kept, oldest first in each file.
    std::vector<std::string> Read() const;
    // Once the user has seen them.
    void Remove() const;

private:
    std::vector<std::string> Paths() const;

    std::string exeDir_;
};

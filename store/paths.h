#pragma once

#include <string>

namespace kelvane {

struct PathParts {
    std::string dir;   // up to and including the last "\", "/" or ":"; empty when none
    std::string name;  // the rest
};

PathParts SplitPath(const std::string& path);

// The running executable's directory, ending in the path separator.
std::string ExecutableDir();

bool FileExists(const std::string& path);

}  // namespace kelvane

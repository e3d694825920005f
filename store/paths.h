#pragma once

#include <string>

namespace kelvane {

struct PathParts {
    std::string dir;   // up to and including the last "/"; empty when none
    std::string name;  // the rest
};

// A path of this system's file system, split after its last "/": a ":" or "\" is an ordinary
// character of a name here, so the database "work:home.kvd" keeps its backups beside it and
// its name in them.
PathParts SplitFileSystemPath(const std::string& path);
// The same: a path the user gives (line 1, a dialog's choice) is one of this file system.
inline PathParts SplitPath(const std::string& path) {
    return SplitFileSystemPath(path);
}

// The running executable's directory, ending in the path separator.
std::string ExecutableDir();

// Something is at path: a file of any kind, or a symbolic link even when it leads nowhere
// (which the reader and the writer then refuse with a message, rather than a new file being
// made through it).
bool FileExists(const std::string& path);

// The program's own data directory: $XDG_DATA_HOME/kelvane/, by default
// ~/.local/share/kelvane/; empty when neither variable is set.
std::string DataDir();

// Makes dir when it is missing (and the folders above it), dir itself owner-only. Throws
// IoError.
void MakeOwnerOnlyDir(const std::string& dir);

}  // namespace kelvane

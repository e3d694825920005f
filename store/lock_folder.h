#pragma once

#include <string>

#include "store/file_io.h"

// Where the locks of the program's databases live: in a folder of the user's own that nobody
// else may enter, never beside a database, where another user could plant a file (a FIFO, a
// link to a device, a file of theirs) at a lock's name.
namespace kelvane {

struct LockFolder {
    FileDescriptor dir;  // open on the folder itself, so that it cannot be swapped later
    std::string path;    // ending in "/", for messages
};

// $XDG_RUNTIME_DIR when it is a folder (not a link) of the user's own without any group or
// other permission bit; otherwise DataDir() + "locks/", made owner-only when missing or when
// it is the user's own with more bits. Throws IoError when neither will do.
LockFolder OpenLockFolder();

// The reason $XDG_RUNTIME_DIR is not used for locks; empty when it is fit (or unset).
std::string RuntimeDirProblem();

// "kelvane-<32 hex digits>.lock": the name of the lock of the database at dbPath in the lock
// folder. A digest of the path both windows reach, whatever links or ".." they name the file
// by (the file's canonical path, or its folder's when the file does not exist yet), so that no
// character of the path reaches the file name.
std::string LockNameFor(const std::string& dbPath);

}  // namespace kelvane

#pragma once

#include <functional>
#include <string>

#include "cipher.h"
#include "errors.h"
#include "lines.h"

namespace kelvane {

// One save of the cards over the database file, which may be tried again after it failed.
// The file there is archived into the backup ring before the first attempt that finds one;
// a failed attempt leaves the file as it was, so a later one archives nothing more.
class DatabaseWriter {
public:
    DatabaseWriter(std::string dbPath, std::string dbDir, std::string dbName);

    // Refuses a path the write would refuse before anything is archived; archives (once, as
    // above) and writes. A failed archive is passed to onBackupError and the write goes on.
    // When the write fails for want of room right after the archive was made, that archive is
    // removed and the write tried once more. Throws IoError when the write fails; the database
    // file is then as it was.
    DatabaseWritten Write(const Keys& keys, const Lines& dbLines,
                          const std::function<void(const std::string&)>& onBackupError);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string dir_;
    std::string name_;
    bool archived_ = false;
};

// A full medium or an exhausted quota. The store's input/output errors end in the system's
// reason, which tells it.
bool IsOutOfRoom(const IoError& error);

}  // namespace kelvane

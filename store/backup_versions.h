#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/cipher.h"
#include "store/database_key.h"
#include "store/lines.h"

// The earlier versions of the database kept in the backup ring, for opening one in the window.
namespace kelvane {

struct BackupVersion {
    int slot = 0;  // 1 to 3
    std::string path;
    std::int64_t modifiedAt = 0;  // seconds since the epoch: when the archive was made
};

// The slots beside the database that hold a regular file, the newest first.
std::vector<BackupVersion> BackupVersions(const std::string& dbDir);

// The card lines of the version archived at zipPath under dbName, as ReadDatabase gives them
// (true when keys open it). Throws IoError when the archive cannot be read or does not hold
// exactly that one file; nothing is left on disk either way.
bool ReadBackupVersion(const std::string& zipPath, const std::string& dbPath,
                       const std::string& dbName, const DatabaseKey& keys, Lines& dbLines);

}  // namespace kelvane

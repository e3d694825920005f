#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/cards.h"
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

enum class VersionRead { kOpened, kOtherKey, kDamaged };

// The cards of that version, parsed from ReadBackupVersion's lines. When keys do not open it
// or its lines do not parse, karts stays empty and nothing read is left in memory.
VersionRead ReadBackupCards(const BackupVersion& version, const std::string& dbPath,
                            const std::string& dbName, const DatabaseKey& keys, Cards& karts);

}  // namespace kelvane

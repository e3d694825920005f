#include "store/database_save.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "store/backup.h"
#include "store/paths.h"

namespace kelvane {

DatabaseWriter::DatabaseWriter(std::string dbPath, std::string dbDir, std::string dbName)
    : path_(std::move(dbPath)), dir_(std::move(dbDir)), name_(std::move(dbName)) {}

DatabaseWritten DatabaseWriter::Write(
    const Keys& keys, const Lines& dbLines,
    const std::function<void(const std::string&)>& onBackupError) {
    // The backup would archive whatever a refused path reaches.
    CheckDatabaseSavePath(path_);
    std::optional<std::string> newArchive;
    if (!archived_ && FileExists(path_)) {
        try {
            newArchive = MakeBackup(path_, dir_, name_);
            archived_ = true;
        } catch (const IoError& error) {
            onBackupError(error.what());
        }
    }
    try {
        return WriteDatabase(path_, keys, dbLines);
    } catch (const IoError& error) {
        if (!newArchive || !IsOutOfRoom(error))
            throw;
        // The archive took the room the database needed; the file it holds is still the
        // database, untouched by the failed write.
        ::unlink(newArchive->c_str());
        archived_ = false;
        return WriteDatabase(path_, keys, dbLines);
    }
}

bool IsOutOfRoom(const IoError& error) {
    const std::string_view message = error.what();
    return message.ends_with(std::strerror(ENOSPC)) || message.ends_with(std::strerror(EDQUOT));
}

}  // namespace kelvane

#include "store/database_save.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "store/paths.h"

namespace kelvane {

DatabaseWriter::DatabaseWriter(std::string dbPath, std::string dbDir, std::string dbName)
    : path_(std::move(dbPath)), dir_(std::move(dbDir)), name_(std::move(dbName)) {}

std::string DatabaseWriter::Archive(const BackupNote& note, std::string& failure) {
    try {
        std::string slot = MakeBackup(path_, dir_, name_, note);
        archived_ = true;
        return slot;
    } catch (const IoError& error) {
        failure = error.what();
        return {};
    }
}

DatabaseWritten DatabaseWriter::Write(const Keys& keys, const Lines& dbLines,
                                      const BackupReport& report) {
    // The backup would archive whatever a refused path reaches.
    CheckDatabaseSavePath(path_);
    std::string newArchive;
    std::string backupFailure;
    if (!archived_ && FileExists(path_))
        newArchive = Archive(report.note, backupFailure);
    DatabaseWritten written;
    try {
        written = WriteDatabase(path_, keys, dbLines);
    } catch (const IoError& error) {
        if (newArchive.empty() || !IsOutOfRoom(error))
            throw;
        // The archive took the room the database needed; the file it holds is still the
        // database, untouched by the failed write.
        ::unlink(newArchive.c_str());
        archived_ = false;
        written = WriteDatabase(path_, keys, dbLines);
        backupFailure = "копия \"" + newArchive + "\" удалена: её место понадобилось базе (" +
                        error.what() + ")";
    }
    RemoveLeftoverArchives(dir_, name_);
    if (!backupFailure.empty() && report.notMade)
        report.notMade(BackupNotMadeMessage(path_, backupFailure));
    return written;
}

bool IsOutOfRoom(const IoError& error) {
    const std::string_view message = error.what();
    return message.ends_with(std::strerror(ENOSPC)) || message.ends_with(std::strerror(EDQUOT));
}

}  // namespace kelvane

#include "store/database_save.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "store/archive_writer.h"
#include "store/background_archive.h"
#include "store/database_file.h"
#include "store/file_ops.h"

namespace kelvane {

DatabaseWriter::DatabaseWriter(std::string dbPath, std::string dbDir, std::string dbName,
                               std::shared_ptr<BackgroundArchive> prepared)
    : path_(std::move(dbPath)),
      dir_(std::move(dbDir)),
      name_(std::move(dbName)),
      prepared_(std::move(prepared)) {}

std::string DatabaseWriter::Archive(const FileIdentity* fileNow, const BackupNote& note,
                                    std::string& failure) {
    try {
        std::unique_ptr<PreparedArchive> ready;
        if (prepared_) {
            // An archive of another file is not waited for.
            if (fileNow && IsSameFile(*fileNow, prepared_->expected()))
                ready = prepared_->Take();
            else
                prepared_->Discard();
            prepared_.reset();
        }
        // A ready archive is of the expected file, which is the file now.
        std::string slot =
            ready ? PlaceArchive(*ready, dir_, note) : MakeBackup(path_, dir_, name_, note);
        archived_ = true;
        return slot;
    } catch (const IoError& error) {
        failure = error.what();
        return {};
    }
}

DatabaseWritten DatabaseWriter::Write(const Keys& keys, const Lines& dbLines,
                                      const BackupReport& report, const FileIdentity* fileNow) {
    // The backup would archive whatever a refused path reaches.
    const bool replacing = CheckDatabaseSavePath(path_);
    std::string newArchive;
    std::string backupFailure;
    if (!archived_ && replacing)
        newArchive = Archive(fileNow, report.note, backupFailure);
    DatabaseWritten written;
    try {
        written = WriteDatabase(path_, keys, dbLines);
    } catch (const IoError& error) {
        if (newArchive.empty() || !IsOutOfRoom(error))
            throw;
        // The archive took the room the database needed; the file it holds is still the
        // database, untouched by the failed write.
        CurrentFileOps().Unlinkat(AT_FDCWD, newArchive.c_str(), 0);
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
    return error.Code() == ENOSPC || error.Code() == EDQUOT;
}

}  // namespace kelvane

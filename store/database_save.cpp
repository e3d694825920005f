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

bool DatabaseWriter::ArchiveIsPending(const FileIdentity* fileNow) const {
    if (!prepared_ || !fileNow || !IsSameFile(*fileNow, prepared_->expected()))
        return false;
    prepared_->WaitUntilOpened();  // a moment: the work has only to start
    return !prepared_->Ready();
}

// After the write the file at the path is the new one: only the archive made beforehand holds
// the one replaced, and the ring's next slot may go at once.
std::string DatabaseWriter::Archive(const FileIdentity* fileNow, const BackupNote& note,
                                    bool afterWrite, std::string& failure) {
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
        if (!ready && afterWrite)
            throw IoError("копию, которую готовили заранее, сделать не удалось");
        // A ready archive is of the expected file, which is the file now.
        std::string slot = ready ? PlaceArchive(*ready, dir_, note, afterWrite)
                                 : MakeBackup(path_, dir_, name_, note, afterWrite);
        archived_ = true;
        return slot;
    } catch (const IoError& error) {
        failure = error.what();
        return {};
    }
}

DatabaseWritten DatabaseWriter::Write(const DatabaseKey& key, const Lines& dbLines,
                                      const BackupReport& report, const FileIdentity* fileNow) {
    // The backup would archive whatever a refused path reaches.
    const bool replacing = CheckDatabaseSavePath(path_);
    // An archive still being made in the background is placed once the cards are on disk:
    // the save never waits for it first (it keeps reading the file it opened, which the
    // write leaves alone).
    const bool archiveAfterWrite = !archived_ && replacing && ArchiveIsPending(fileNow);
    std::string newArchive;
    std::string backupFailure;
    if (!archived_ && replacing && !archiveAfterWrite)
        newArchive = Archive(fileNow, report.note, false, backupFailure);
    DatabaseWritten written;
    try {
        written = WriteDatabase(path_, key, dbLines, fileNow);
    } catch (const IoError& error) {
        if ((newArchive.empty() && !archiveAfterWrite) || !IsOutOfRoom(error))
            throw;
        // The new archive took the room the database needed, and only it goes: the older
        // backups stay as they were. The file it holds is still the database, untouched by the
        // failed write.
        std::string removed;
        if (archiveAfterWrite) {
            prepared_->Discard();
            prepared_.reset();
            removed = "копия, которую готовили заранее, удалена";
        } else {
            CurrentFileOps().Unlinkat(AT_FDCWD, newArchive.c_str(), 0);
            newArchive.clear();
            removed = "копия удалена";
        }
        archived_ = false;
        written = WriteDatabase(path_, key, dbLines, fileNow);
        backupFailure = removed + ": её место понадобилось базе (" + error.what() + ")";
    }
    if (archiveAfterWrite && prepared_)
        newArchive = Archive(fileNow, report.note, true, backupFailure);
    else if (!newArchive.empty())
        FreeSlotAfter(dir_, newArchive);
    RemoveLeftoverArchives(dir_, name_);
    if (!backupFailure.empty() && report.notMade)
        report.notMade(BackupNotMadeMessage(path_, backupFailure));
    return written;
}

bool IsOutOfRoom(const IoError& error) {
    return error.Code() == ENOSPC || error.Code() == EDQUOT;
}

}  // namespace kelvane

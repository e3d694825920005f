#pragma once

#include <functional>
#include <memory>
#include <string>

#include "store/backup.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_identity.h"
#include "store/lines.h"

namespace kelvane {

class BackgroundArchive;

// What a save tells about its backup.
struct BackupReport {
    // The file replaced could not be archived: called once the database is written, with
    // BackupNotMadeMessage (the save goes on without the backup).
    std::function<void(const std::string&)> notMade;
    // Something the ring did on its own, such as healing (for stderr).
    BackupNote note;
};

// One save of the cards over the database file, which may be tried again after it failed.
// The file there is archived into the backup ring before the first attempt that finds one;
// a failed attempt leaves the file as it was, so a later one archives nothing more.
class DatabaseWriter {
public:
    // prepared, when given, is the archive of the file made beforehand; the writer uses it
    // when the file is still the one it archived, and holds it until then.
    DatabaseWriter(std::string dbPath, std::string dbDir, std::string dbName,
                   std::shared_ptr<BackgroundArchive> prepared = nullptr);

    // Refuses a path the write would refuse before anything is archived; archives (once, as
    // above) and writes. The archive made beforehand is moved into the ring when fileNow, the
    // file as the caller has just looked at it, is the file it archived; otherwise the file is
    // archived now; one still being made is not waited for but placed once the database is
    // written. Only the version fileNow describes is replaced (FileChangedError when another
    // program put another one in place after the caller's look). No older backup is deleted
    // before the database is written. A failed archive is reported through report.notMade
    // once the database is written. When the write fails for want of room right after the
    // archive was made, that archive alone is removed and the write tried once more. After a write
    // the temporary files of killed saves and backups of this database are removed. Throws IoError
    // when the write fails; the database file is then as it was.
    DatabaseWritten Write(const DatabaseKey& key, const Lines& dbLines, const BackupReport& report,
                          const FileIdentity* fileNow = nullptr);

private:
    // The slot written, or empty when the backup failed (why: in failure). Before the write
    // (afterWrite false) the ring's next slot stays until the database is written
    // (FreeSlotAfter); after it only the archive made beforehand may be used.
    std::string Archive(const FileIdentity* fileNow, const BackupNote& note, bool afterWrite,
                        std::string& failure);
    // The archive made beforehand is of fileNow but not ready yet.
    bool ArchiveIsPending(const FileIdentity* fileNow) const;

    std::string path_;
    std::string dir_;
    std::string name_;
    std::shared_ptr<BackgroundArchive> prepared_;
    bool archived_ = false;
};

// A full medium or an exhausted quota, by the errno the error carries.
bool IsOutOfRoom(const IoError& error);

}  // namespace kelvane

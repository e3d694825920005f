#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "store/file_identity.h"
#include "store/file_io.h"
#include "store/temp_file.h"

namespace kelvane {

// The backup archive of a database file, made the way the database itself is written: a
// standard ZIP archive with one member named like the database, Deflate at level 9, built in
// a temporary file of its own beside the backup slots (".wceb-<name>.<host>.<pid>.<random>.tmp",
// owner-only from its creation), flushed to disk, then opened again and read back: the member
// must give exactly the bytes that were archived. Only then may it be moved into a slot
// (store/backup.h). The temporary file goes with the object unless it was moved.
class PreparedArchive {
public:
    // Archives the file at dbPath into a temporary file in dbDir, reading it by the rules of
    // store/file_io.h. A stop requested through stop ends the work early. opened, when given,
    // is called once the file is open: from then on the archive is of that file, whatever is
    // put at dbPath. Throws IoError, with the reason only (the caller names the backup);
    // nothing is left on disk then.
    static std::unique_ptr<PreparedArchive> Make(const std::string& dbPath,
                                                 const std::string& dbDir,
                                                 const std::string& dbName,
                                                 std::stop_token stop = {},
                                                 const std::function<void()>& opened = {});

    PreparedArchive(const PreparedArchive&) = delete;
    PreparedArchive& operator=(const PreparedArchive&) = delete;
    ~PreparedArchive();

    // The file as it was archived: its status when it was opened and the digest of the bytes
    // the archive holds (steady: the file did not change while it was read).
    const FileIdentity& archived() const { return archived_; }

    // The directory it is in, the backup slots' directory.
    const FileInDirectory& directory() const { return stem_; }
    std::string ShownPath() const;

    // Renames it to name in its directory unless something already has that name (then
    // false). The directory is not flushed. Throws IoError.
    bool MoveToFreeName(const std::string& name);

private:
    PreparedArchive(FileInDirectory stem);

    FileInDirectory stem_;  // the temporary file is named for it and must not outlive it
    std::optional<TemporaryFile> temp_;
    FileIdentity archived_;
};

// The name the temporary archives of the database dbName are named for (see TemporaryFile):
// RemoveOrphanedTemps of it in the slots' directory finds those of killed backups.
std::string ArchiveStemName(const std::string& dbName);

}  // namespace kelvane

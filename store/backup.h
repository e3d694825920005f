#pragma once

#include <functional>
#include <optional>
#include <string>

// The ring of the three backup slots dbDir + "wceb1.zip" .. "wceb3.zip". A backup goes into
// the first missing slot in the order 1, 2, 3, and then the slot after it (3 is followed by 1)
// is deleted, so the ring always keeps one gap. Each slot holds a verified archive of the
// database file it replaced (store/archive_writer.h); a slot is never half-made or empty, for
// an archive is renamed into its slot only once it is complete, on disk and read back.
//
// Three slots present mean that a save was cut between writing a slot and deleting the next
// one (or that a copy was put there by hand): the slot after the newest one (by modification
// time) is deleted, and the ring goes on. A slot that is not a regular file (a folder, a
// link, a device) or not the user's own is never written through or deleted and never counts
// as the newest: no backup is made while it is there.
namespace kelvane {

class PreparedArchive;

// Tells the user something the ring did on its own (it goes to stderr).
using BackupNote = std::function<void(const std::string&)>;

// The slot path dbDir + "wceb<n>.zip", n = 1..3.
std::string BackupSlotPath(const std::string& dbDir, int n);

// Why no backup can be made in dbDir, when a slot is taken by something other than a regular
// file; nullopt when the ring can turn.
std::optional<std::string> BackupRingProblem(const std::string& dbDir);

// Moves the archive into the ring of dbDir by the rule above and returns the slot's path.
// With freeFollowing false the slot after it stays until FreeSlotAfter: a save deletes no old
// backup before its database is written, so that a save that fails for want of room takes
// nothing but its new archive away. Throws IoError: the ring cannot turn, a slot cannot be
// freed, the rename fails (the archive then stays a temporary file, removed with it).
std::string PlaceArchive(PreparedArchive& archive, const std::string& dbDir,
                         const BackupNote& note = {}, bool freeFollowing = true);

// Archives the file at dbPath as the single Deflate-9 member dbName and places it (above).
// Throws IoError naming the slot; nothing is written or deleted then.
std::string MakeBackup(const std::string& dbPath, const std::string& dbDir,
                       const std::string& dbName, const BackupNote& note = {},
                       bool freeFollowing = true);

// Deletes the slot after slotPath (a path PlaceArchive gave), so that the ring has its gap.
void FreeSlotAfter(const std::string& dbDir, const std::string& slotPath);

// Removes what killed backups of the database dbName left in dbDir: this program's temporary
// archives whose process is gone, and the "wceb<n>.zip.XXXXXX" files of the ZIP writer that
// earlier versions wrote through, once they have not been touched for kStaleWriterFileMinutes.
// Only the user's own regular files are removed; failures are ignored.
void RemoveLeftoverArchives(const std::string& dbDir, const std::string& dbName);

// The ZIP writer named its temporary files without a process id, and the slots belong to
// every database in their folder: no lock of this database tells whether another window is
// still writing one. A writer writes its file without pause; one untouched this long has
// none (deflating the largest database the program reads takes about a minute).
inline constexpr int kStaleWriterFileMinutes = 15;

// Why a database may not be at dbPath: its name is that of a backup slot ("wceb1.zip" to
// "wceb3.zip"), which the ring would overwrite or delete. Empty when it may.
std::string BackupSlotNameProblem(const std::string& dbPath);

// What a save says when the previous version of the database at dbPath could not be
// archived (reason) and the database was saved all the same.
std::string BackupNotMadeMessage(const std::string& dbPath, const std::string& reason);

}  // namespace kelvane

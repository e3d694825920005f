#pragma once

#include <cstdint>
#include <string>

#include "store/cipher.h"
#include "store/database_key.h"
#include "store/lines.h"
#include "store/modern_format.h"

// The enciphered database file: read with its check line verified, written so that it is
// always either the old file or the complete new one.
namespace kelvane {

struct FileIdentity;

// No database file is this large: a larger one is refused before it is read or replaced.
inline constexpr std::uint64_t kMaxDatabaseBytes = std::uint64_t{1} << 30;

// Reads the database at dbPath into dbLines without its two header lines; true when the
// check line matches. Throws IoError when the file is refused (see store/file_io.h: a link
// that may not be followed, anything but a regular file, more than kMaxDatabaseBytes) or
// cannot be read, and IndexError, with dbLines emptied, when it holds fewer than two lines.
// When identity is given it receives the identity of the bytes read (store/file_identity.h),
// for the save at exit to tell whether the file changed since.
bool ReadDatabase(const std::string& dbPath, const Keys& keys, Lines& dbLines,
                  FileIdentity* identity = nullptr);

// ReadDatabase with a key the run holds, in its format: false also for a modern file whose
// salt or parameters are not the key's. Throws as OpenDatabase does.
bool ReadDatabase(const std::string& dbPath, const DatabaseKey& key, Lines& dbLines,
                  FileIdentity* identity = nullptr);

// Reads the database at dbPath with password, in the format its first bytes name, into dbLines
// without its two header lines; true when the password is the file's, and key is then the
// file's format and key. A modern file's derivation runs through slow. Throws as ReadDatabase
// does, and DamagedFileError for a modern file that was changed, cut or extended, or whose
// header asks for what this program never writes: nothing then is parsed, dbLines is emptied,
// and a header out of bounds is refused before any derivation.
bool OpenDatabase(const std::string& dbPath, std::string_view password, DatabaseKey& key,
                  Lines& dbLines, FileIdentity* identity = nullptr, const SlowWork& slow = RunHere);

// The second half of a modern open, once header was parsed from fileBytes and key derived
// with its parameters: false when key is not the file's, else fileBytes' card lines into
// dbLines. Throws DamagedFileError when the seal does not open (the buffer is then wiped).
bool OpenModernWithKey(std::string& fileBytes, const ModernHeader& header, const ModernKey& key,
                       const std::string& dbPath, Lines& dbLines);

// The key of password in the format and, for a modern key, with the parameters and salt of
// key: equal to key when password is the one key was made from.
bool IsPasswordOf(const DatabaseKey& key, std::string_view password,
                  const SlowWork& slow = RunHere);

// Puts a fresh salt line (position 1) and its check line (position 0) in front of dbLines.
void AddCheckLines(Lines& dbLines);

// Throws the IoError WriteDatabase would throw for dbPath before writing anything: a link
// that may not be followed, a link to no file, something other than a regular file, a file
// larger than kMaxDatabaseBytes. A save calls it before the backup, which would otherwise
// archive whatever the path reaches. True when a file is there for the save to replace.
bool CheckDatabaseSavePath(const std::string& dbPath);

// What a save found.
struct DatabaseWritten {
    // The file replaced had permission bits for its group or for others.
    bool wasOpenToOthers = false;
};

// Enciphers dbLines and replaces the file at dbPath with them, so that the file is always
// either the old one or the complete new one. The file is owner-only (0600) after every save,
// whatever mode it had. When expected is given, only that version of the file is replaced
// (FileChangedError otherwise, the other version left in place). Throws IoError.
DatabaseWritten WriteDatabase(const std::string& dbPath, const Keys& keys, const Lines& dbLines,
                              const FileIdentity* expected = nullptr);
// The same in key's format.
DatabaseWritten WriteDatabase(const std::string& dbPath, const DatabaseKey& key,
                              const Lines& dbLines, const FileIdentity* expected = nullptr);

// The bytes of the file of dbLines in key's format.
std::string DatabaseBytes(const DatabaseKey& key, const Lines& dbLines);

// The message for a save that found the database open to others: said once, at that save,
// for after it the file is owner-only.
std::string OpenToOthersNotice(const std::string& dbPath);

// True when the database file has any group or other permission bit.
bool IsOpenToOthers(const std::string& dbPath);

// The message for a database found open to others when it is opened.
std::string OpenedOpenToOthersNotice(const std::string& dbPath);

}  // namespace kelvane

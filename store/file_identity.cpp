/*
 * Fingerprints a file by its status and SHA-256 and compares two fingerprints to find a change.
 * The order matters: the status is taken before the bytes are read and again after, and a
 * difference between the two makes the identity unsteady.
 */
#include "store/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_io.h"
#include "store/file_ops.h"
#include "store/sha256.h"

namespace kelvane {
namespace {

// Leaves out sha256 and steady, which StatusOf does not fill in, so a bare status can be compared
// with a full identity.
bool SameStatus(const FileIdentity& a, const FileIdentity& b) {
    return a.exists == b.exists && a.size == b.size && a.mtimeSeconds == b.mtimeSeconds &&
           a.mtimeNanoseconds == b.mtimeNanoseconds && a.device == b.device && a.inode == b.inode;
}

Sha256Digest DigestOfFile(std::string_view bytes) {
    const std::optional<Sha256Digest> digest = Sha256Of(bytes);
    if (!digest)
        throw IoError("Не удалось вычислить SHA-256 файла");
    return *digest;
}

}  // namespace

FileIdentity StatusOf(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    // Flags of 0 follow links, so device and inode are those of the file reached: a new target
    // shows even when the link itself stays.
    if (path.empty() || CurrentFileOps().Fstatat(AT_FDCWD, path.c_str(), &info, 0) != 0)
        return identity;
    identity.exists = true;
    identity.size = info.st_size;
    identity.mtimeSeconds = info.st_mtim.tv_sec;
    identity.mtimeNanoseconds = info.st_mtim.tv_nsec;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
}

FileIdentity IdentityOfRead(const std::string& path, const FileIdentity& before,
                            std::string_view bytes) {
    return IdentityOfRead(path, before, bytes.size(), DigestOfFile(bytes));
}

FileIdentity IdentityOfRead(const std::string& path, const FileIdentity& before, std::size_t size,
                            const std::array<unsigned char, 32>& sha256) {
    FileIdentity identity = before;
    identity.exists = true;
    // The size test catches a read that two equal statuses would miss: 96 bytes read of a 100-byte
    // file is not steady.
    identity.steady = before.exists && SameStatus(before, StatusOf(path)) &&
                      static_cast<std::int64_t>(size) == before.size;
    identity.sha256 = sha256;
    return identity;
}

FileIdentity CurrentIdentity(const std::string& path) {
    const FileIdentity before = StatusOf(path);
    if (!before.exists)
        return before;
    return IdentityOfRead(path, before, ReadWholeFile(path, kMaxDatabaseBytes));
}

bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
    // Two absent files are not the same file here, though ChangeBetween reports kNone for them.
    return a.exists && b.exists && a.steady && b.steady && SameStatus(a, b) && a.sha256 == b.sha256;
}

FileChange ChangeBetween(const FileIdentity& known, const FileIdentity& now) {
    if (!known.exists)
        return now.exists ? FileChange::kAppeared : FileChange::kNone;
    if (!now.exists)
        return FileChange::kVanished;
    // An unsteady side counts as changed even when the digests agree, since its bytes may mix two
    // versions.
    if (!known.steady || !now.steady || known.size != now.size || known.sha256 != now.sha256)
        return FileChange::kChanged;
    return FileChange::kNone;
}

}  // namespace kelvane

/*
 * Lists the backup slots newest first and reads one of them back into cards. The slot's bytes are
 * read into memory, libzip unpacks their single member, the member goes through a temporary file
 * beside the database into ReadDatabase, and the resulting lines are parsed. Keys that do not open
 * the version and lines that do not parse come back as VersionRead values, while an archive that
 * cannot be unpacked is thrown as IoError.
 */
#include "store/backup_versions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "store/backup.h"
#include "store/card_text.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_io.h"
#include "store/file_ops.h"
#include "store/temp_file.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

// An archive of a database holds one file no larger than a database, and a little more.
constexpr std::uint64_t kMaxArchiveBytes = kMaxDatabaseBytes + (std::uint64_t{1} << 20);

// Discarding rather than closing frees the handle without any attempt to write the archive back.
struct ArchiveClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The one member of the archive in bytes, named name.
std::string MemberOf(const std::string& bytes, const std::string& name, const std::string& path) {
    const std::string what = "Резервная копия \"" + path + "\" ";
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from bytes in place and does not free
    // it, so bytes must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw IoError(what + "не читается");
    }
    const std::unique_ptr<zip_t, ArchiveClose> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    zip_error_fini(&error);
    if (!archive) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it, and freeing it here would free it twice.
        zip_source_free(source);
        throw IoError(what + "повреждена: это не архив ZIP");
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The valid bits are tested before name and size are used, and the size limit is applied
    // before a buffer of that size is allocated.
    if (zip_get_num_entries(archive.get(), 0) != 1 ||
        zip_stat_index(archive.get(), 0, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0 || name != stat.name || stat.size > kMaxDatabaseBytes) {
        throw IoError(what + "не содержит ровно одного файла \"" + name + "\"");
    }
    zip_file_t* member = zip_fopen_index(archive.get(), 0, 0);
    if (member == nullptr)
        throw IoError(what + "не читается: " + zip_strerror(archive.get()));
    std::string data(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t got = zip_fread(member, data.data(), data.size());
    // Copied before zip_fclose, because the error text belongs to the member handle.
    const std::string reason = got < 0 ? zip_file_strerror(member) : "";
    zip_fclose(member);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
        Wipe(data);
        throw IoError(what + "не читается" + (reason.empty() ? "" : ": " + reason));
    }
    return data;
}

}  // namespace

std::vector<BackupVersion> BackupVersions(const std::string& dbDir) {
    std::vector<BackupVersion> versions;
    for (int n = 1; n <= 3; ++n) {
        const std::string path = BackupSlotPath(dbDir, n);
        struct stat info {};
        if (CurrentFileOps().Fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            versions.push_back({n, path, static_cast<std::int64_t>(info.st_mtim.tv_sec)});
        }
    }
    // Times are whole seconds and equal ones keep slot order: slots 1, 2, 3 dated 50, 70, 70 are
    // listed as 2, 3, 1.
    std::stable_sort(
        versions.begin(), versions.end(),
        [](const BackupVersion& a, const BackupVersion& b) { return a.modifiedAt > b.modifiedAt; });
    return versions;
}

// The member is deciphered as the database file itself is read: through an owner-only
// temporary file beside the database, gone when this returns.
bool ReadBackupVersion(const std::string& zipPath, const std::string& dbPath,
                       const std::string& dbName, const DatabaseKey& keys, Lines& dbLines) {
    std::string archive = ReadWholeFile(zipPath, kMaxArchiveBytes);
    WipeOnExit wipeArchive(archive);
    std::string member = MemberOf(archive, dbName, zipPath);
    WipeOnExit wipeMember(member);
    const FileInDirectory target = OpenParentDirectory(dbPath, FileAccess::kWrite);
    TemporaryFile temp(target);
    temp.Write(member);
    // The member must be fully written before ReadDatabase opens the file by its path.
    temp.SyncAndClose();
    return ReadDatabase(target.ShownPathOf(temp.Name()), keys, dbLines);
}

VersionRead ReadBackupCards(const BackupVersion& version, const std::string& dbPath,
                            const std::string& dbName, const DatabaseKey& keys, Cards& karts) {
    Lines lines;
    if (!ReadBackupVersion(version.path, dbPath, dbName, keys, lines)) {
        Wipe(lines);
        return VersionRead::kOtherKey;
    }
    // Only parse errors become kDamaged; an IoError from ReadBackupVersion above passes through to
    // the caller.
    try {
        ParseCards(std::move(lines), karts);
    } catch (const std::exception&) {
        Wipe(lines);
        Wipe(karts);
        return VersionRead::kDamaged;
    }
    Wipe(lines);
    return VersionRead::kOpened;
}

}  // namespace kelvane

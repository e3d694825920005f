#include "store/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "store/errors.h"

namespace kelvane {
namespace {

constexpr int kSlotCount = 3;
constexpr mode_t kArchiveMode = 0600;

// Looks at the name only: a dangling link or a file of any kind occupies its slot.
bool SlotExists(const std::string& slotPath) {
    struct stat info {};
    return ::lstat(slotPath.c_str(), &info) == 0;
}

std::string ZipOpenError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

[[noreturn]] void ThrowBackupError(const std::string& slotPath, const std::string& reason) {
    throw IoError("Не удалось создать резервную копию \"" + slotPath + "\": " + reason);
}

// The slot file exists, empty and owner-only, before the ZIP writer sees it: the writer
// gives its temporary file the mode of the file it replaces, so the archive is never
// readable by others, not even for a moment.
void CreateOwnerOnlySlot(const std::string& slotPath) {
    const int fd = ::open(slotPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kArchiveMode);
    if (fd < 0) {
        ThrowBackupError(slotPath, std::strerror(errno));
    }
    const int chmodResult = ::fchmod(fd, kArchiveMode);
    const int error = errno;
    ::close(fd);
    if (chmodResult != 0) {
        ::unlink(slotPath.c_str());
        ThrowBackupError(slotPath, std::strerror(error));
    }
}

// On failure the writer is discarded, so no half-written archive is left behind.
void WriteArchive(const std::string& slotPath, const std::string& dbPath,
                  const std::string& dbName) {
    int openError = 0;
    zip_t* archive = zip_open(slotPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (archive == nullptr) {
        ThrowBackupError(slotPath, ZipOpenError(openError));
    }
    auto fail = [&]() {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        ThrowBackupError(slotPath, reason);
    };
    zip_source_t* source = zip_source_file(archive, dbPath.c_str(), 0, -1);
    if (source == nullptr) {
        fail();
    }
    const zip_int64_t index =
        zip_file_add(archive, dbName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail();
    }
    // Without an explicit method the writer stores a member whose start does not shrink.
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) !=
        0) {
        fail();
    }
    if (zip_close(archive) != 0) {
        fail();
    }
}

}  // namespace

std::string BackupSlotPath(const std::string& dbDir, int n) {
    return dbDir + "wceb" + std::to_string(n) + ".zip";
}

std::optional<std::string> MakeBackup(const std::string& dbPath, const std::string& dbDir,
                                      const std::string& dbName) {
    for (int n = 1; n <= kSlotCount; ++n) {
        const std::string slotPath = BackupSlotPath(dbDir, n);
        if (SlotExists(slotPath)) {
            continue;
        }
        CreateOwnerOnlySlot(slotPath);
        try {
            WriteArchive(slotPath, dbPath, dbName);
        } catch (const IoError&) {
            ::unlink(slotPath.c_str());
            throw;
        }
        // Belt and braces: whatever the writer did, the archive is the owner's only.
        ::chmod(slotPath.c_str(), kArchiveMode);
        const int following = n % kSlotCount + 1;
        ::unlink(BackupSlotPath(dbDir, following).c_str());  // a slot that stays is no error
        return slotPath;
    }
    return std::nullopt;
}

}  // namespace kelvane

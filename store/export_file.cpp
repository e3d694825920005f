/*
 * Writes an export through a temporary file that is moved to the requested name last. Before that
 * file is created, the name is checked relative to the opened parent directory, and links are
 * refused.
 */
#include "store/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "store/file_io.h"
#include "store/file_ops.h"
#include "store/io_failure.h"
#include "store/temp_file.h"

namespace kelvane {
namespace {

constexpr const char* kFailure = "Не удалось записать файл";

// Refuses what stands at the name unless it is nothing or a regular file; a link is refused
// as a link, not followed.
void RequireNoLinkAt(const FileInDirectory& file, const std::string& path) {
    FileOps& ops = CurrentFileOps();
    // O_PATH with O_NOFOLLOW yields a descriptor of the link itself instead of failing with ELOOP,
    // which lets the S_ISLNK test below see it.
    const FileDescriptor looked(
        ops.Openat(file.dir.get(), file.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    if (looked.get() < 0) {
        // A free name is fine: the export then creates a new file.
        if (errno == ENOENT) {
            return;
        }
        ThrowIoErrno(kFailure, path, errno);
    }
    struct stat info {};
    if (ops.Fstat(looked.get(), &info) != 0) {
        ThrowIoErrno(kFailure, path, errno);
    }
    if (S_ISLNK(info.st_mode)) {
        ThrowIo(kFailure, path, "это символическая ссылка, а через ссылку выгрузка не пишется");
    }
    RequireRegularFile(info, path, FileAccess::kWrite);
}

}  // namespace

void WriteExportFile(const std::string& path, std::string_view bytes) {
    const FileInDirectory file = OpenParentDirectory(path, FileAccess::kWrite);
    if (file.name == "." || file.name == "..") {
        ThrowIo(kFailure, path, "это папка, а не обычный файл");
    }
    RequireNoLinkAt(file, path);
    TemporaryFile temporary(file);
    temporary.Write(bytes);
    // Synced before the move, so the final name is not given to contents still being written.
    temporary.SyncAndClose();
    temporary.MoveIntoPlace();
}

}  // namespace kelvane

/*
 * Looks at the database's metadata and words a notice about what replacing the file would change,
 * for a foreign owner, extra hard links or both.
 */
#include "store/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/file_ops.h"

namespace kelvane {

std::optional<std::string> SharedFileNotice(const std::string& dbPath) {
    struct stat info {};
    // Flags 0 follow a symbolic link, so the owner and link count are those of the file it leads
    // to.
    if (CurrentFileOps().Fstatat(AT_FDCWD, dbPath.c_str(), &info, 0) != 0 ||
        !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::string notice;
    if (info.st_uid != ::geteuid()) {
        notice = "Файл базы \"" + dbPath +
                 "\" принадлежит другой учётной записи; при сохранении его заменит новый файл, "
                 "ваш и доступный только вам";
    }
    if (info.st_nlink > 1) {
        // When the owner part is already there, this part continues its sentence after a
        // semicolon.
        notice += std::string(notice.empty() ? "У" : "; у") + " файла базы \"" + dbPath +
                  "\" есть другие жёсткие ссылки (всего " + std::to_string(info.st_nlink) +
                  "); при сохранении его заменит новый файл, а те ссылки останутся на прежней "
                  "версии";
    }
    if (notice.empty())
        return std::nullopt;
    return notice;
}

}  // namespace kelvane

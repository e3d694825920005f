#include "store/notice_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/errors.h"
#include "store/file_io.h"
#include "store/file_ops.h"
#include "store/io_failure.h"
#include "store/lines.h"
#include "store/owner_rule.h"
#include "store/paths.h"

namespace kelvane {
namespace {

// Far more than any number of notices a few runs leave.
constexpr std::uint64_t kMaxNoticeBytes = 64 * 1024;

}  // namespace

std::string NoticePath(const std::string& dir) {
    return dir + kNoticeFileName;
}

// One write of the whole line to a file opened for appending: lines of two runs never mix.
void AppendNotice(const std::string& path, const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    line += '\n';
    // Never through a link, and only into a regular file of the user's own.
    FileOps& ops = CurrentFileOps();
    const FileDescriptor fd(ops.Open(
        path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd.get() < 0)
        ThrowIoErrno("Не удалось открыть файл", path, errno);
    struct stat info {};
    if (ops.Fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        ThrowIo("Не удалось открыть файл", path, "это не обычный файл пользователя");
    const ssize_t written = ops.Write(fd.get(), line.data(), line.size());
    const int error = errno;
    if (written != static_cast<ssize_t>(line.size()))
        ThrowIoErrno("Не удалось записать файл", path, written < 0 ? error : EIO);
}

std::vector<std::string> ReadNotices(const std::string& path) {
    std::vector<std::string> notices;
    try {  // no file, or none that may be read: no notices
        struct stat info {};
        const std::string bytes = ReadWholeFile(path, kMaxNoticeBytes, &info);
        if (!OwnedByUserOrRoot(info))
            return {ForeignFileMessage("Файл сообщений", path, info)};
        for (const LineRef line : SplitLines(bytes)) {
            if (!line.empty())
                notices.emplace_back(line);
        }
    } catch (const IoError&) {
    }
    return notices;
}

void RemoveNotices(const std::string& path) {
    CurrentFileOps().Unlinkat(AT_FDCWD, path.c_str(), 0);
}

}  // namespace kelvane

#include "store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "store/errors.h"
#include "store/file_ops.h"
#include "store/io_failure.h"
#include "store/paths.h"
#include "store/temp_file.h"

namespace kelvane {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kReadStep = 65536;
constexpr std::uint64_t kKiB = 1024;
constexpr mode_t kOwnerOnlyMode = 0600;  // what a TemporaryFile starts with

const char* Failure(FileAccess access) {
    return access == FileAccess::kRead ? "Не удалось открыть файл" : "Не удалось записать файл";
}

// 1073741824 as "1 ГиБ", 65536 as "64 КиБ".
std::string ByteLimitText(std::uint64_t bytes) {
    const char* const units[] = {"байт", "КиБ", "МиБ", "ГиБ"};
    std::size_t unit = 0;
    while (unit + 1 < std::size(units) && bytes >= kKiB && bytes % kKiB == 0) {
        bytes /= kKiB;
        ++unit;
    }
    return std::to_string(bytes) + " " + units[unit];
}

[[noreturn]] void ThrowTooLarge(const std::string& path, FileAccess access, std::uint64_t size,
                                std::uint64_t maxBytes) {
    ThrowIo(Failure(access), path,
            "он слишком большой (" + std::to_string(size) + " байт); допустимо не больше " +
                ByteLimitText(maxBytes));
}

bool IsTheUsers(const struct stat& info) {
    return info.st_uid == ::geteuid();
}

// A link planted by someone else is never followed; root's links are as trusted as the
// system they belong to.
void RequireTrustedLink(const struct stat& link, const std::string& path, FileAccess access) {
    if (!IsTheUsers(link) && link.st_uid != 0) {
        ThrowIo(Failure(access), path, "символическая ссылка принадлежит другому пользователю");
    }
}

// What a path reaches must be the user's own when a link led there, a regular file, and
// within the limit.
void CheckReachedFile(const struct stat& info, bool throughLink, std::uint64_t maxBytes,
                      const std::string& path, FileAccess access) {
    if (throughLink && !IsTheUsers(info)) {
        ThrowIo(Failure(access), path, "ссылка ведёт к файлу другого пользователя");
    }
    RequireRegularFile(info, path, access);
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ThrowTooLarge(path, access, static_cast<std::uint64_t>(info.st_size), maxBytes);
    }
}

[[noreturn]] void ThrowNoFileBehindLink(const std::string& path, FileAccess access) {
    ThrowIo(Failure(access), path,
            access == FileAccess::kRead
                ? "ссылка ведёт к несуществующему файлу"
                : "ссылка ведёт к несуществующему файлу, а через ссылку файл не создаётся");
}

// The last component itself, not followed: an O_PATH descriptor and its fstat.
struct LookedAt {
    FileDescriptor fd;
    struct stat info {};
};

// False when there is nothing of that name.
bool LookAt(const FileInDirectory& file, const std::string& path, FileAccess access, int followFlag,
            LookedAt& looked) {
    FileOps& ops = CurrentFileOps();
    looked.fd = FileDescriptor(
        ops.Openat(file.dir.get(), file.name.c_str(), O_PATH | O_CLOEXEC | followFlag, 0));
    if (looked.fd.get() < 0) {
        if (errno == ENOENT) {
            return false;
        }
        ThrowIoErrno(Failure(access), path, errno);
    }
    if (ops.Fstat(looked.fd.get(), &looked.info) != 0) {
        ThrowIoErrno(Failure(access), path, errno);
    }
    return true;
}

std::string ReadLinkText(const LookedAt& link, const std::string& path) {
    std::string text(static_cast<std::size_t>(std::max<off_t>(link.info.st_size, 0)) + 256, '\0');
    for (;;) {
        const ssize_t size =
            CurrentFileOps().Readlinkat(link.fd.get(), "", text.data(), text.size());
        if (size < 0) {
            ThrowIoErrno("Не удалось прочитать ссылку", path, errno);
        }
        if (static_cast<std::size_t>(size) < text.size()) {
            text.resize(static_cast<std::size_t>(size));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// A path split into its directory, as a path of its own ("/" for the root), and its last
// component ("." when the path ends in "/"). The directory is empty when the path has none.
PathParts DirectoryAndName(const std::string& path) {
    PathParts parts = SplitPath(path);
    if (parts.dir.size() > 1) {
        parts.dir.pop_back();
    }
    if (parts.name.empty()) {
        parts.name = ".";
    }
    return parts;
}

// The file a link's text names, relative to the directory the link is in.
FileInDirectory FileNamedByLink(FileInDirectory from, const std::string& linkText,
                                const std::string& path) {
    PathParts parts = DirectoryAndName(linkText);
    if (parts.dir.empty()) {
        from.name = std::move(parts.name);
        return from;
    }
    FileInDirectory next;
    next.dir = FileDescriptor(CurrentFileOps().Openat(from.dir.get(), parts.dir.c_str(),
                                                      O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    if (next.dir.get() < 0) {
        ThrowIoErrno(Failure(FileAccess::kWrite), path, errno);
    }
    next.name = std::move(parts.name);
    next.dirPath = parts.dir.starts_with('/') ? parts.dir : from.dirPath + "/" + parts.dir;
    return next;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}

// The descriptor held until now goes with a holder of its own, which closes it.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        const FileDescriptor replaced(std::exchange(fd_, other.release()));
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    return std::exchange(fd_, -1);
}

std::string FileInDirectory::ShownPathOf(const std::string& other) const {
    return dirPath == "/" ? "/" + other : dirPath + "/" + other;
}

FileInDirectory OpenParentDirectory(const std::string& path, FileAccess access) {
    if (path.empty()) {
        throw IoError("Не задан путь к файлу");
    }
    PathParts parts = DirectoryAndName(path);
    FileInDirectory file;
    file.dirPath = parts.dir.empty() ? "." : std::move(parts.dir);
    file.name = std::move(parts.name);
    file.dir = FileDescriptor(
        CurrentFileOps().Open(file.dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    if (file.dir.get() < 0) {
        ThrowIoErrno(Failure(access), path, errno);
    }
    return file;
}

const char* FileKindName(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return "обычный файл";
        case S_IFDIR:
            return "папка";
        case S_IFLNK:
            return "символическая ссылка";
        case S_IFIFO:
            return "именованный канал (FIFO)";
        case S_IFCHR:
        case S_IFBLK:
            return "устройство";
        case S_IFSOCK:
            return "сокет";
        default:
            return "особый файл";
    }
}

void RequireRegularFile(const struct stat& info, const std::string& path, FileAccess access) {
    if (!S_ISREG(info.st_mode)) {
        ThrowIo(Failure(access), path,
                std::string("это ") + FileKindName(info.st_mode) + ", а не обычный файл");
    }
}

// The link is checked on a descriptor of the link itself, the file it reaches on the
// descriptor the kernel opened by following it: a name swapped in between can lead only to
// another regular file of the user's.
OpenedFile OpenForReading(const std::string& path, std::uint64_t maxBytes) {
    constexpr FileAccess kRead = FileAccess::kRead;
    const FileInDirectory file = OpenParentDirectory(path, kRead);
    LookedAt last;
    if (!LookAt(file, path, kRead, O_NOFOLLOW, last)) {
        ThrowIoErrno(Failure(kRead), path, ENOENT);
    }
    const bool throughLink = S_ISLNK(last.info.st_mode);
    if (throughLink) {
        RequireTrustedLink(last.info, path, kRead);
        if (!LookAt(file, path, kRead, 0, last)) {
            ThrowNoFileBehindLink(path, kRead);
        }
    }
    CheckReachedFile(last.info, throughLink, maxBytes, path, kRead);

    FileOps& ops = CurrentFileOps();
    OpenedFile opened;
    opened.fd = FileDescriptor(
        ops.Openat(file.dir.get(), file.name.c_str(),
                   O_RDONLY | O_NONBLOCK | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW), 0));
    if (opened.fd.get() < 0) {
        ThrowIoErrno(Failure(kRead), path, errno);
    }
    if (ops.Fstat(opened.fd.get(), &opened.info) != 0) {
        ThrowIoErrno(Failure(kRead), path, errno);
    }
    CheckReachedFile(opened.info, throughLink, maxBytes, path, kRead);
    return opened;
}

// Links are followed one by one so that each of them is checked and the directory of the
// file at the end is known: the new file is made there, and the links stay as they are.
ReplaceTarget ResolveForReplace(const std::string& path, std::uint64_t maxBytes) {
    constexpr FileAccess kWrite = FileAccess::kWrite;
    ReplaceTarget target{OpenParentDirectory(path, kWrite)};
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        LookedAt last;
        if (!LookAt(target.file, path, kWrite, O_NOFOLLOW, last)) {
            if (hop > 0) {
                ThrowNoFileBehindLink(path, kWrite);
            }
            return target;
        }
        if (!S_ISLNK(last.info.st_mode)) {
            CheckReachedFile(last.info, hop > 0, maxBytes, path, kWrite);
            target.exists = true;
            target.info = last.info;
            return target;
        }
        RequireTrustedLink(last.info, path, kWrite);
        target.file = FileNamedByLink(std::move(target.file), ReadLinkText(last, path), path);
    }
    ThrowIoErrno(Failure(kWrite), path, ELOOP);
}

std::string ReadWholeFile(const std::string& path, std::uint64_t maxBytes, struct stat* info) {
    FileReader reader(path, maxBytes);
    if (info != nullptr) {
        *info = reader.Info();
    }
    // One byte more than the file's size, so that its end is seen without a second buffer; a
    // file that has grown meanwhile is read on, but never past the limit.
    const std::uint64_t room = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(reader.Info().st_size) + 1, maxBytes + 1);
    std::string bytes(static_cast<std::size_t>(room), '\0');
    const std::size_t done = reader.Read(bytes.data(), bytes.size());
    bytes.resize(done);
    if (done == room) {
        reader.ReadRest(bytes);
    }
    return bytes;
}

FileReader::FileReader(const std::string& path, std::uint64_t maxBytes)
    : path_(path), maxBytes_(maxBytes), file_(OpenForReading(path, maxBytes)) {}

std::size_t FileReader::Read(char* out, std::size_t size) {
    FileOps& ops = CurrentFileOps();
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = ops.Read(file_.fd.get(), out + got, size - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            ThrowIoErrno("Не удалось прочитать файл", path_, errno);
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
        if (done_ + got > maxBytes_) {
            ThrowIo(Failure(FileAccess::kRead), path_,
                    "он вырос во время чтения больше, чем допустимо (" + ByteLimitText(maxBytes_) +
                        ")");
        }
    }
    done_ += got;
    return got;
}

void FileReader::ReadRest(std::string& bytes) {
    for (std::size_t got = kReadStep; got == kReadStep;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kReadStep);
        got = Read(bytes.data() + at, kReadStep);
        bytes.resize(at + got);
    }
}

Replaced ReplaceFile(const std::string& path, std::string_view bytes, const ReplacePolicy& policy) {
    const ReplaceTarget target = ResolveForReplace(path, policy.maxOldBytes);
    Replaced replaced;
    replaced.existed = target.exists;
    replaced.oldMode = target.exists ? target.info.st_mode & 07777 : 0;
    const mode_t mode = policy.keepExistingMode && target.exists ? replaced.oldMode : policy.mode;

    TemporaryFile temp(target.file);
    if (mode != kOwnerOnlyMode) {
        temp.SetMode(mode);
    }
    temp.Write(bytes);
    temp.SyncAndClose();
    if (policy.expected) {
        temp.MoveIntoPlaceIfStill(*policy.expected);
    } else {
        temp.MoveIntoPlace();
    }
    RemoveOrphanedTemps(target.file);
    return replaced;
}

}  // namespace kelvane

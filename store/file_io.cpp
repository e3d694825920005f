#include "store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "store/errors.h"
#include "store/file_ops.h"

namespace kelvane {
namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kTempNameAttempts = 100;
constexpr std::size_t kReadStep = 65536;

std::string SystemReason(int error) {
    return std::strerror(error);
}

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int error) {
    throw IoError(what + " \"" + path + "\": " + SystemReason(error));
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows a chain of symbolic links to the file that is really written. The end of the
// chain need not exist yet: a link to a missing file makes that file.
std::string FinalTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::vector<char> target(static_cast<std::size_t>(info.st_size) + 256);
        const ssize_t size = ::readlink(current.c_str(), target.data(), target.size());
        if (size < 0) {
            ThrowIo("Не удалось прочитать ссылку", current, errno);
        }
        std::string next(target.data(), static_cast<std::size_t>(size));
        if (!next.starts_with('/')) {
            next = DirectoryOf(current) + "/" + next;
        }
        current = next;
    }
    ThrowIo("Слишком длинная цепочка ссылок", path, ELOOP);
}

std::string RandomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kChars[pick(device)];
    }
    return suffix;
}

// A new file beside target; its name starts with a dot so that it does not show up in
// file dialogs during the short time it exists.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
    const std::string dir = DirectoryOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    FileOps& ops = CurrentFileOps();
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        tempPath = dir + "/." + name + "." + RandomSuffix() + ".tmp";
        const int fd = ops.Open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            ThrowIo("Не удалось создать временный файл", tempPath, errno);
        }
    }
    ThrowIo("Не удалось создать временный файл", tempPath, EEXIST);
}

bool IsTempNameOf(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    const std::string suffix = ".tmp";
    constexpr std::size_t kSuffixLength = 8;
    if (entry.size() != prefix.size() + kSuffixLength + suffix.size() ||
        entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string_view random(entry.data() + prefix.size(), kSuffixLength);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A save that was killed part-way leaves its temporary file behind. Once a save has gone
// through, every such leftover of the same file is stale: it is removed (failures ignored).
void RemoveStaleTemps(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::error_code error;
    std::filesystem::directory_iterator it(DirectoryOf(target), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (IsTempNameOf(entry, name))
            ::unlink(it->path().c_str());
    }
}

void WriteAll(int fd, std::string_view bytes, const std::string& tempPath) {
    FileOps& ops = CurrentFileOps();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ops.Write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowIo("Не удалось записать файл", tempPath, errno);
        }
        if (written == 0) {
            ThrowIo("Не удалось записать файл", tempPath, EIO);
        }
        done += static_cast<std::size_t>(written);
    }
}

mode_t ModeFor(const std::string& target, mode_t newFileMode) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        return info.st_mode & 07777;
    }
    return newFileMode;
}

// The rename is on disk only once the directory is flushed. Some file systems cannot flush
// a directory; by then the new file is complete and in place, so that is no failure.
void FlushDirectory(const std::string& dir) {
    FileOps& ops = CurrentFileOps();
    const int fd = ops.Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    ops.Fsync(fd);
    ops.Close(fd);
}

// Closes and removes the temporary file unless the save got through.
class TempFile {
public:
    TempFile(const std::string& target) : fd_(CreateTempBeside(target, path_)) {}
    ~TempFile() {
        if (fd_ >= 0) {
            CurrentFileOps().Close(fd_);
        }
        if (!path_.empty()) {
            CurrentFileOps().Unlink(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (CurrentFileOps().Close(fd) != 0) {
            ThrowIo("Не удалось закрыть файл", path_, errno);
        }
    }

    // After the rename the file is no longer ours to remove.
    void Release() { path_.clear(); }

private:
    std::string path_;
    int fd_;
};

}  // namespace

// Reads into a buffer of the file's size; a file that grows meanwhile is read to its end.
std::string ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ThrowIo("Не удалось открыть файл", path, errno);
    }
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    std::string bytes(sized ? static_cast<std::size_t>(info.st_size) + 1 : kReadStep, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            bytes.resize(bytes.size() + std::max(bytes.size() / 2, kReadStep));
        }
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            ThrowIo("Не удалось прочитать файл", path, error);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

void ReplaceFile(const std::string& path, std::string_view bytes, mode_t newFileMode) {
    if (path.empty()) {
        throw IoError("Не задан путь к файлу");
    }
    const std::string target = FinalTarget(path);
    const mode_t mode = ModeFor(target, newFileMode);
    FileOps& ops = CurrentFileOps();
    TempFile temp(target);
    if (ops.Fchmod(temp.fd(), mode) != 0) {
        ThrowIo("Не удалось задать права файла", temp.path(), errno);
    }
    WriteAll(temp.fd(), bytes, temp.path());
    if (ops.Fsync(temp.fd()) != 0) {
        ThrowIo("Не удалось сбросить на диск файл", temp.path(), errno);
    }
    temp.Close();
    if (ops.Rename(temp.path().c_str(), target.c_str()) != 0) {
        ThrowIo("Не удалось заменить файл", target, errno);
    }
    temp.Release();
    FlushDirectory(DirectoryOf(target));
    RemoveStaleTemps(target);
}

}  // namespace kelvane

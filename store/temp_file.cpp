/*
 * Writes a file under a temporary name in the target's directory and then renames it over the
 * target, so that the target's name does not show a half-written file. The calls go in order:
 * construct, Write as often as needed, SyncAndClose, then one of the moves. fd_ and placed_ carry
 * the state between them: until placed_ is set, Discard removes the temporary name, also when an
 * exception unwinds. Each name holds the host and process that made it, which lets
 * RemoveOrphanedTemps find files whose writer is gone.
 */
#include "store/temp_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/errors.h"
#include "store/file_identity.h"
#include "store/file_ops.h"
#include "store/io_failure.h"

namespace kelvane {
namespace {

constexpr mode_t kOwnerOnlyMode = 0600;
constexpr int kTempNameAttempts = 100;
constexpr std::size_t kRandomLength = 8;
constexpr std::size_t kMaxHostLength = 32;
constexpr std::size_t kMaxPidLength = 10;
constexpr std::size_t kMaxNameLength = NAME_MAX;
constexpr std::string_view kTempSuffix = ".tmp";
// ".", ".", host, ".", pid, ".", random, ".tmp" around the file's name.
constexpr std::size_t kTempNameExtra =
    3 + kMaxHostLength + 1 + kMaxPidLength + 1 + kRandomLength + kTempSuffix.size();

bool IsRandomChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The host name as it can stand in a file name between dots.
std::string ThisHost() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // One byte less than the buffer is offered, so the last byte stays zero even when a long name
    // is cut without a terminator.
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') {
        return "localhost";
    }
    std::string host;
    for (const char c : std::string_view(buffer)) {
        if (host.size() == kMaxHostLength) {
            break;
        }
        // A dot must not survive, because WriterOf splits the name at dots: "pc.lan" becomes
        // "pc_lan".
        host += IsHostChar(c) ? c : '_';
    }
    return host;
}

// "." + the file's name + "."; a name too long to leave room for the rest is cut at a
// character boundary.
std::string TempPrefix(const std::string& name) {
    // kTempNameExtra is 59, so with a NAME_MAX of 255 at most 196 bytes of the name are kept.
    // Names sharing those bytes get the same prefix.
    std::size_t keep = std::min(name.size(), kMaxNameLength - kTempNameExtra);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return "." + name.substr(0, keep) + ".";
}

std::string RandomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // sizeof counts the terminating zero: 37 - 2 = 35 is the index of '9', the last character that
    // may be picked.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
    std::string suffix;
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        suffix += kChars[pick(device)];
    }
    return suffix;
}

struct TempWriter {
    std::string host;
    pid_t pid = 0;
};

// The name of a temporary file of the file whose TempPrefix is prefix, written by writer;
// WriterOf reads it back.
std::string TempName(const std::string& prefix, const TempWriter& writer,
                     const std::string& random) {
    // For a file "db", host "pc" and process 4321 this gives, for example,
    // ".db.pc.4321.a1b2c3d4.tmp".
    return prefix + writer.host + "." + std::to_string(writer.pid) + "." + random +
           std::string(kTempSuffix);
}

// The writer named by a temporary file of the file whose TempPrefix is prefix (see TempName);
// nullopt for any other name.
std::optional<TempWriter> WriterOf(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix) || !entry.ends_with(kTempSuffix)) {
        return std::nullopt;
    }
    // In ".db.tmp" the prefix ".db." and the suffix share a dot, so the length wraps to the
    // largest value and middle becomes "tmp", which the size test below rejects.
    std::string_view middle =
        entry.substr(prefix.size(), entry.size() - prefix.size() - kTempSuffix.size());
    // The shortest middle is a one-character host, a dot, a one-digit pid, a dot and the random
    // part: 12 characters. This test also keeps the iterator arithmetic within the view.
    if (middle.size() < kRandomLength + 4 ||
        !std::all_of(middle.end() - kRandomLength, middle.end(), IsRandomChar)) {
        return std::nullopt;
    }
    middle.remove_suffix(kRandomLength);
    if (!middle.ends_with('.')) {
        return std::nullopt;
    }
    middle.remove_suffix(1);
    // The last dot separates host from pid. A dot left in the host fails IsHostChar, so with the
    // prefix ".a." a temporary file of "a.b" is not taken for one of "a".
    const std::size_t dot = middle.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string_view host = middle.substr(0, dot);
    const std::string_view pidText = middle.substr(dot + 1);
    if (!std::all_of(host.begin(), host.end(), IsHostChar) || pidText.empty() ||
        pidText.size() > kMaxPidLength || pidText[0] == '0') {
        return std::nullopt;
    }
    long long pid = 0;
    const auto [end, error] = std::from_chars(pidText.begin(), pidText.end(), pid);
    // Ten digits can exceed INT_MAX, so the range is tested before the cast. Zero and negative
    // values must not reach kill, where they address process groups.
    if (error != std::errc() || end != pidText.end() || pid <= 0 || pid > INT_MAX) {
        return std::nullopt;
    }
    return TempWriter{std::string(host), static_cast<pid_t>(pid)};
}

// A process of another user still runs when it may not be signalled.
bool ProcessRuns(pid_t pid) {
    // Signal 0 delivers nothing and only tests whether the process exists.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

TemporaryFile::TemporaryFile(const FileInDirectory& target) : target_(target) {
    FileOps& ops = CurrentFileOps();
    const std::string prefix = TempPrefix(target.name);
    const TempWriter self{ThisHost(), ::getpid()};
    for (int attempt = 0; attempt < kTempNameAttempts && fd_ < 0; ++attempt) {
        name_ = TempName(prefix, self, RandomSuffix());
        // O_EXCL refuses a name that exists, even as a symbolic link, with EEXIST. Only that error
        // leads to another random name; others are thrown at once.
        fd_ = ops.Openat(target.dir.get(), name_.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyMode);
        if (fd_ < 0 && errno != EEXIST) {
            ThrowIoErrno("Не удалось создать временный файл", ShownPath(), errno);
        }
    }
    if (fd_ < 0) {
        ThrowIoErrno("Не удалось создать временный файл", ShownPath(), EEXIST);
    }
    // The umask may have taken the owner's bits away.
    try {
        SetMode(kOwnerOnlyMode);
    } catch (const IoError&) {
        // The destructor does not run for an object whose constructor throws, so the file is
        // removed here.
        Discard();
        throw;
    }
}

TemporaryFile::~TemporaryFile() {
    Discard();
}

void TemporaryFile::Discard() noexcept {
    FileOps& ops = CurrentFileOps();
    if (fd_ >= 0) {
        // fd_ becomes -1 as it is closed, so a later call cannot close a descriptor number that
        // has since been reused.
        ops.Close(std::exchange(fd_, -1));
    }
    if (!placed_) {
        ops.Unlinkat(target_.dir.get(), name_.c_str(), 0);
    }
}

std::string TemporaryFile::ShownPath() const {
    return target_.ShownPathOf(name_);
}

void TemporaryFile::SetMode(mode_t mode) {
    if (CurrentFileOps().Fchmod(fd_, mode) != 0) {
        ThrowIoErrno("Не удалось задать права файла", ShownPath(), errno);
    }
}

void TemporaryFile::Write(std::string_view bytes) {
    FileOps& ops = CurrentFileOps();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; the loop goes on from done. EINTR repeats the
        // same piece, and a result of 0 is treated as an error because it would otherwise loop
        // forever.
        const ssize_t written = ops.Write(fd_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            ThrowIoErrno("Не удалось записать файл", ShownPath(), errno);
        }
        if (written == 0) {
            ThrowIoErrno("Не удалось записать файл", ShownPath(), EIO);
        }
        done += static_cast<std::size_t>(written);
    }
}

void TemporaryFile::SyncAndClose() {
    FileOps& ops = CurrentFileOps();
    // Must come before the rename: otherwise a crash could leave the target's name on a file whose
    // data never reached the disk.
    if (ops.Fsync(fd_) != 0) {
        ThrowIoErrno("Не удалось сбросить на диск файл", ShownPath(), errno);
    }
    if (ops.Close(std::exchange(fd_, -1)) != 0) {
        ThrowIoErrno("Не удалось закрыть файл", ShownPath(), errno);
    }
}

void TemporaryFile::MoveIntoPlace() {
    RenameIntoPlace(target_.dir.get(), name_, target_.name, target_.ShownPath());
    // Set as soon as the rename succeeds, so that Discard leaves the name alone. The flush after
    // it is for the directory entry, which the file's own fsync need not cover.
    placed_ = true;
    FlushDirectory(target_.dir.get());
}

// Returns false, with the temporary file kept for another try, when the no-replace rename finds
// name taken. The directory is not flushed here; that is left to the caller.
bool TemporaryFile::MoveToFreeName(const std::string& name) {
    FileOps& ops = CurrentFileOps();
    const int dirFd = target_.dir.get();
    int result = ops.RenameatNoReplace(dirFd, name_.c_str(), dirFd, name.c_str());
    if (result != 0 && errno == EEXIST) {
        return false;
    }
    // These errors mean that the kernel or the file system lacks the no-replace rename.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        result = ops.Renameat(dirFd, name_.c_str(), dirFd, name.c_str());
    }
    if (result != 0) {
        ThrowIoErrno("Не удалось переименовать файл", target_.ShownPathOf(name), errno);
    }
    placed_ = true;
    return true;
}

namespace {

// The file at name in dirFd is the version expected describes.
bool IsVersion(int dirFd, const std::string& name, const FileIdentity& expected) {
    struct stat info {};
    if (CurrentFileOps().Fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    // Size, modification time to the nanosecond, device and inode must all agree. The change time
    // takes no part, since a new link or a rename can alter it.
    return S_ISREG(info.st_mode) && info.st_size == expected.size &&
           info.st_mtim.tv_sec == expected.mtimeSeconds &&
           info.st_mtim.tv_nsec == expected.mtimeNanoseconds && info.st_dev == expected.device &&
           info.st_ino == expected.inode;
}

}  // namespace

// Replaces the target only if it is still the version expected describes. With no file expected,
// the name must be free. Otherwise the two files are exchanged and the displaced one is examined,
// or, where exchange is not supported, the current version is examined through a second link
// before a plain rename.
void TemporaryFile::MoveIntoPlaceIfStill(const FileIdentity& expected) {
    FileOps& ops = CurrentFileOps();
    const int dirFd = target_.dir.get();
    const std::string shown = target_.ShownPath();
    const FileChangedError changed("Файл \"" + shown +
                                   "\" изменила другая программа, пока он сохранялся; её версия "
                                   "оставлена на месте");
    if (!expected.exists) {
        if (!MoveToFreeName(target_.name)) {
            throw changed;
        }
        FlushDirectory(dirFd);
        return;
    }
    if (ops.RenameatExchange(dirFd, name_.c_str(), dirFd, target_.name.c_str()) == 0) {
        // name_ now names the file that was in place.
        if (IsVersion(dirFd, name_, expected)) {
            // The old version is the expected one and can go. placed_ is set first, so Discard
            // does not try to remove name_ again.
            placed_ = true;
            ops.Unlinkat(dirFd, name_.c_str(), 0);
            FlushDirectory(dirFd);
            return;
        }
        // Swapping back restores the other program's version and puts the new file at name_ again,
        // where Discard removes it because placed_ is still false.
        if (ops.RenameatExchange(dirFd, name_.c_str(), dirFd, target_.name.c_str()) != 0) {
            placed_ = true;  // the other version is at name_ now: it must not be removed
            throw FileChangedError("Файл \"" + shown +
                                   "\" изменила другая программа, пока он сохранялся; её версия "
                                   "сохранена как \"" +
                                   ShownPath() + "\"");
        }
        throw changed;
    }
    if (errno == ENOENT) {
        throw changed;  // the file went meanwhile
    }
    if (errno != EINVAL && errno != ENOSYS) {
        ThrowIoErrno("Не удалось заменить файл", shown, errno);
    }
    // No exchange here: the version in place gets a second name of its own, so that the look
    // and the rename concern one file, and only a moment is left between them.
    const std::string kept =
        TempName(TempPrefix(target_.name), {ThisHost(), ::getpid()}, RandomSuffix());
    if (ops.Linkat(dirFd, target_.name.c_str(), dirFd, kept.c_str(), 0) != 0) {
        // errno is read before IsVersion, whose own system call could overwrite it.
        if (errno == ENOENT || !IsVersion(dirFd, target_.name, expected)) {
            throw changed;
        }
        MoveIntoPlace();  // no links on this file system: the look by the name must do
        return;
    }
    // Examined through kept, which stays on the linked file even if the target's name is given to
    // another one meanwhile.
    const bool same = IsVersion(dirFd, kept, expected);
    if (same) {
        try {
            MoveIntoPlace();
        } catch (...) {
            // The rename failed, so the target keeps its name and only the extra link is removed.
            ops.Unlinkat(dirFd, kept.c_str(), 0);
            throw;
        }
    }
    // After a replacement this drops the old version's extra name; after a mismatch the target has
    // not been touched.
    ops.Unlinkat(dirFd, kept.c_str(), 0);
    if (!same) {
        throw changed;
    }
}

void RenameIntoPlace(int dirFd, const std::string& from, const std::string& to,
                     const std::string& shownPath) {
    if (CurrentFileOps().Renameat(dirFd, from.c_str(), dirFd, to.c_str()) != 0) {
        ThrowIoErrno("Не удалось заменить файл", shownPath, errno);
    }
}

void FlushDirectory(int dirFd) {
    FileOps& ops = CurrentFileOps();
    const FileDescriptor dir(ops.Openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    // Failures are not reported: by now the rename has already taken effect.
    if (dir.get() >= 0) {
        ops.Fsync(dir.get());
    }
}

void RemoveOrphanedTemps(const FileInDirectory& target) {
    const std::string prefix = TempPrefix(target.name);
    const std::string host = ThisHost();
    RemoveLeftovers(target.dir.get(), [&](std::string_view name) {
        const std::optional<TempWriter> writer = WriterOf(name, prefix);
        // A pid means something only on its own host, so files from other hosts sharing the
        // directory are left. Files of this running process stay as well, since ProcessRuns finds
        // it.
        return writer && writer->host == host && !ProcessRuns(writer->pid);
    });
}

// The names are gathered first and removed after the listing, which a removal would disturb.
void RemoveLeftovers(int dirFd, const std::function<bool(std::string_view)>& isLeftoverName,
                     const std::function<bool(const struct stat&)>& isLeftoverFile) {
    FileOps& ops = CurrentFileOps();
    std::vector<std::string> names;
    ops.ListDirectory(dirFd, names);  // a listing cut short still gives what it read
    for (const std::string& name : names) {
        if (!isLeftoverName(name)) {
            continue;
        }
        struct stat info {};
        // Links are not followed, so a symbolic link with a matching name is left, as is another
        // user's file. An empty isLeftoverFile means no further test, and a failed removal is
        // ignored.
        if (ops.Fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            (!isLeftoverFile || isLeftoverFile(info))) {
            ops.Unlinkat(dirFd, name.c_str(), 0);
        }
    }
}

}  // namespace kelvane

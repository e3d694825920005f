/*
 * Passes a save's file operations through to the real ones until the chosen step reaches the
 * temporary file of the chosen name, then returns -1 with the chosen errno. Openat records the
 * descriptors of such temporaries, and Write, Fsync, Fchmod and Close act only on recorded ones,
 * while the open and both renames match by name. Each of these decisions goes through Fails, which
 * also counts the failures and runs the hold hook.
 */
#include "tests/mainwindow/failing_save.h"

#include <utility>

#include "store/paths.h"

namespace {

std::string BaseName(std::string_view path) {
    return kelvane::SplitPath(std::string(path)).name;
}

}  // namespace

const char* FailingSave::NameOf(Step step) {
    switch (step) {
        case Step::kOpen:
            return "open";
        case Step::kFchmod:
            return "fchmod";
        case Step::kWrite:
            return "write";
        case Step::kFsync:
            return "fsync";
        case Step::kClose:
            return "close";
        case Step::kRename:
            return "rename";
    }
    return "";
}

std::optional<FailingSave::Step> FailingSave::Named(std::string_view name) {
    for (const Step step : kSteps) {
        if (name == NameOf(step))
            return step;
    }
    return std::nullopt;
}

FailingSave::FailingSave(std::string fileName, Step step, int error)
    : fileName_(std::move(fileName)), step_(step), error_(error) {}

// The save's temporary file beside the file: a hidden name that starts with the file's.
bool FailingSave::IsTemporary(std::string_view path) const {
    // The closing dot ends the match at the full name: for "new.kvd" the prefix is ".new.kvd.", so
    // ".new.kvd2.x" is not taken.
    return BaseName(path).starts_with("." + fileName_ + ".");
}

bool FailingSave::Fails(Step step, int fd) {
    // An fd of -1 skips the descriptor check: those callers have already matched by name.
    if (stopped_ || step != step_ || (fd >= 0 && !temporaries_.contains(fd)))
        return false;
    if (hold_) {
        hold_();
        return false;
    }
    ++failures_;
    errno = error_;
    return true;
}

int FailingSave::Openat(int dirFd, const char* name, int flags, mode_t mode) {
    if (!IsTemporary(name))
        return FileOps::Openat(dirFd, name, flags, mode);
    if (Fails(Step::kOpen, -1))
        return -1;
    const int fd = FileOps::Openat(dirFd, name, flags, mode);
    if (fd >= 0)
        temporaries_.insert(fd);
    return fd;
}

ssize_t FailingSave::Write(int fd, const void* data, std::size_t size) {
    return Fails(Step::kWrite, fd) ? -1 : FileOps::Write(fd, data, size);
}

int FailingSave::Fsync(int fd) {
    return Fails(Step::kFsync, fd) ? -1 : FileOps::Fsync(fd);
}

int FailingSave::Fchmod(int fd, mode_t mode) {
    return Fails(Step::kFchmod, fd) ? -1 : FileOps::Fchmod(fd, mode);
}

// A failing close still releases the descriptor, as on Linux.
int FailingSave::Close(int fd) {
    // Asked before the erase below, since Fails finds the descriptor only while it is still in
    // temporaries_.
    const bool fails = Fails(Step::kClose, fd);
    // The system may hand the same number to an unrelated file after the close, so it must not
    // stay recorded.
    temporaries_.erase(fd);
    const int result = FileOps::Close(fd);
    if (!fails)
        return result;
    // Set again because the real close may have changed errno since Fails set it.
    errno = error_;
    return -1;
}

int FailingSave::Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) {
    // Fails comes last because it counts and may run the hook, which must not happen for a rename
    // of other files.
    if (IsTemporary(from) && BaseName(to) == fileName_ && Fails(Step::kRename, -1))
        return -1;
    return FileOps::Renameat(fromDirFd, from, toDirFd, to);
}

// The database's rename is an exchange where the file system has one.
int FailingSave::RenameatExchange(int fromDirFd, const char* from, int toDirFd, const char* to) {
    if (IsTemporary(from) && BaseName(to) == fileName_ && Fails(Step::kRename, -1))
        return -1;
    return FileOps::RenameatExchange(fromDirFd, from, toDirFd, to);
}

#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "store/file_io.h"

// The temporary file a save writes beside the file it replaces, its move into place, and the
// clean-up of those left by killed saves.
namespace kelvane {

struct FileIdentity;

// A new, empty file in the directory of the file it is to replace:
//   - hidden and recognisable: "." + name + "." + host + "." + pid + "." + 8 random
//     characters + ".tmp" (the name cut short where the whole would be too long for the file
//     system), so that RemoveOrphanedTemps can tell whose it is;
//   - owner-only: mode 0600 whatever the umask;
//   - made with O_CREAT | O_EXCL | O_NOFOLLOW, so it is never an existing file or a link.
// Closed and removed again when it goes, unless it was moved into place. The target must
// outlive it. Failures throw IoError naming the temporary file.
class TemporaryFile {
public:
    explicit TemporaryFile(const FileInDirectory& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }
    std::string ShownPath() const;

    void SetMode(mode_t mode);
    // All of bytes, carrying on after short and interrupted writes.
    void Write(std::string_view bytes);
    // fsync, then close; both checked.
    void SyncAndClose();
    // Renames it over the target's name in the same directory (renameat, which replaces a
    // link there rather than following it) and flushes the directory. From then on the file
    // is the target and no longer removed.
    void MoveIntoPlace();
    // The same, but only over the version of the target that expected describes (its status:
    // size, modification time, device, inode), or only where there is none when expected
    // says the file did not exist: the two are exchanged (renameat2 RENAME_EXCHANGE) and what
    // came back is compared; another version is exchanged back and kept. Where the file system
    // cannot exchange, the target is linked to a second temporary name, compared there and
    // then replaced. Throws FileChangedError when another version is there (this file then
    // stays a temporary file), IoError on other failures.
    void MoveIntoPlaceIfStill(const FileIdentity& expected);
    // Renames it to name in the same directory unless something already has that name (then
    // false, and it stays a temporary file). Where the file system cannot rename without
    // replacing, name is taken to be free, as the caller saw it. The caller flushes the
    // directory (FlushDirectory) when it is done with it.
    bool MoveToFreeName(const std::string& name);

private:
    // Closes it and removes it unless it was moved into place.
    void Discard() noexcept;

    const FileInDirectory& target_;
    std::string name_;
    int fd_ = -1;
    bool placed_ = false;
};

// Renames from over to within the directory dirFd; throws IoError naming shownPath.
void RenameIntoPlace(int dirFd, const std::string& from, const std::string& to,
                     const std::string& shownPath);

// Flushes the directory so that a rename in it is on disk. Some file systems cannot flush a
// directory; by then the new file is complete and in place, so failures are ignored.
void FlushDirectory(int dirFd);

// Removes the temporary files of target's name (see TemporaryFile) whose writer is gone:
// written on this host by a process that no longer exists. The temporary file of a save still
// running, in this process or another, stays, and so does one written on another host, which
// cannot be told apart from a live one. Only the user's own regular files are removed;
// failures are ignored.
void RemoveOrphanedTemps(const FileInDirectory& target);

// Removes the user's own regular files in the directory dirFd whose name isLeftoverName
// accepts and, when it is given, whose status isLeftoverFile accepts. Failures are ignored.
void RemoveLeftovers(int dirFd, const std::function<bool(std::string_view)>& isLeftoverName,
                     const std::function<bool(const struct stat&)>& isLeftoverFile = {});

}  // namespace kelvane

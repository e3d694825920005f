#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

// Whole-file reads and safe replacement of the card store's files, and the steps a writer of
// such a file is made of (its temporary file is in store/temp_file.h).
//
// Paths are opened, never trusted. The directory part of a path is opened first (the kernel
// follows links in it) and everything after works relative to that descriptor, so that no
// component can be swapped between a check and the write. The last component may be a
// symbolic link; it is followed only when the link belongs to the user or to root and the
// file it reaches belongs to the user, and nothing is ever created through a link (a link to
// no file is refused). Only regular files are read or replaced: a FIFO, a device, a folder or
// a socket is refused by its kind before anything waits on it, and so is a file larger than
// the caller's limit, before it is read. Every refusal is an IoError naming the path as given.
//
// The calls go through CurrentFileOps() (store/file_ops.h), except closing descriptors that
// were only looked through or read (FileDescriptor).
namespace kelvane {

struct FileIdentity;

// What a file is opened for; it picks the words of the error messages.
enum class FileAccess { kRead, kWrite };

// A descriptor, closed when it goes. For descriptors of directories and of files that are only
// looked at or read: their closing cannot fail anything, so it bypasses CurrentFileOps().
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int get() const { return fd_; }
    // Gives the descriptor up, unclosed, to whatever closes it now.
    int release() noexcept;

private:
    int fd_ = -1;
};

// One file named within an open directory.
struct FileInDirectory {
    FileDescriptor dir;   // O_PATH descriptor of the directory
    std::string name;     // one component, without "/"
    std::string dirPath;  // the directory as a path, for messages only

    std::string ShownPath() const { return ShownPathOf(name); }
    // Another file of the same directory, as a path for messages.
    std::string ShownPathOf(const std::string& other) const;
};

// Opens the directory part of path ("." when it has none) and splits off the last component
// (a path ending in "/" names the directory itself, "."). Throws IoError naming path.
FileInDirectory OpenParentDirectory(const std::string& path, FileAccess access);

// What kind of file mode says it is, as the messages name it: "папка", "устройство", ...
const char* FileKindName(mode_t mode);

// Throws IoError naming path ("это папка, а не обычный файл", "именованный канал", "устройство",
// "сокет") unless info describes a regular file.
void RequireRegularFile(const struct stat& info, const std::string& path, FileAccess access);

// A descriptor open for reading on the regular file that path reaches by the rule above, and
// what fstat says of it. Opened with O_NONBLOCK, and only after the file was seen to be a
// regular one of at most maxBytes, so that a FIFO or a device never holds it up.
struct OpenedFile {
    FileDescriptor fd;
    struct stat info {};
};
OpenedFile OpenForReading(const std::string& path, std::uint64_t maxBytes);

// The file a save of path replaces: where it is (the end of the links when path is a link that
// may be followed; the links themselves stay) and, when there is one, what is there now.
struct ReplaceTarget {
    FileInDirectory file;
    bool exists = false;
    struct stat info {};
};

// Applies the rule to path for a save and refuses, with an IoError naming path, a link that
// breaks it, a link that reaches no file, and an existing file that is not a regular file or
// is larger than maxBytes. A missing file at path is no refusal: the save creates it.
// Makes no change on disk.
ReplaceTarget ResolveForReplace(const std::string& path, std::uint64_t maxBytes);

// The bytes of the file at path, read by the rule above. A file that grows while it is read is
// read to its end, up to maxBytes. When info is given it receives what fstat said of the file
// that was read. Throws IoError when the file is refused or cannot be read.
std::string ReadWholeFile(const std::string& path, std::uint64_t maxBytes,
                          struct stat* info = nullptr);

// The file at path read front to back a piece at a time, by the rule above and with the limit
// ReadWholeFile keeps: a file that grows while it is read is read to its end, up to maxBytes.
class FileReader {
public:
    FileReader(const std::string& path, std::uint64_t maxBytes);

    // The file's status when it was opened.
    const struct stat& Info() const { return file_.info; }
    // Bytes read so far.
    std::uint64_t Done() const { return done_; }

    // Fills out with the next bytes; fewer than size only at the file's end (0 there). Throws
    // IoError when the file cannot be read or has grown past the limit.
    std::size_t Read(char* out, std::size_t size);
    // The rest of the file appended to bytes.
    void ReadRest(std::string& bytes);

private:
    std::string path_;
    std::uint64_t maxBytes_;
    OpenedFile file_;
    std::uint64_t done_ = 0;
};

// How ReplaceFile chooses the new file's mode and what it may replace.
struct ReplacePolicy {
    mode_t mode = 0600;  // the new file's mode
    bool keepExistingMode =
        false;  // an existing file's mode instead (for files that are no secret)
    std::uint64_t maxOldBytes = 0;  // a larger file at the path is refused, not replaced
    // When given, only this version of the file is replaced (TemporaryFile::MoveIntoPlaceIfStill).
    const FileIdentity* expected = nullptr;
};

// What ReplaceFile replaced.
struct Replaced {
    bool existed = false;
    mode_t oldMode = 0;  // the permission bits of the file replaced
};

// Replaces the file at path (where ResolveForReplace says) with bytes so that it is at every
// moment either the old file or the complete new one: the bytes go to a TemporaryFile beside
// it, which is flushed to disk and then renamed over it; then the orphaned temporary files of
// earlier saves are removed. On any failure the old file is untouched, no temporary file is
// left and IoError is thrown.
Replaced ReplaceFile(const std::string& path, std::string_view bytes, const ReplacePolicy& policy);

}  // namespace kelvane

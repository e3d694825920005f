#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a file held at one moment, so that a later look can tell whether another program has
// changed it since.
namespace kelvane {

struct FileIdentity {
    bool exists = false;
    // False when the file changed while it was read: its bytes then belong to no one moment
    // of the file, and it counts as changed at any later look.
    bool steady = true;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::array<unsigned char, 32> sha256{};  // of the bytes; all zero until they are read
};

// The status of the file at path (following links), without its bytes; exists is false when
// there is no file there.
FileIdentity StatusOf(const std::string& path);

// The identity of bytes just read from path whose status before the read was before: their
// digest, and steady only when the file's status after the read is still the same.
FileIdentity IdentityOfRead(const std::string& path, const FileIdentity& before,
                            std::string_view bytes);

// The same for bytes of size bytes whose SHA-256 is already known.
FileIdentity IdentityOfRead(const std::string& path, const FileIdentity& before, std::size_t size,
                            const std::array<unsigned char, 32>& sha256);

// Reads the file at path, when there is one, and gives its identity. Throws IoError when a
// file is there but cannot be read.
FileIdentity CurrentIdentity(const std::string& path);

// Both are the same file, each read whole while it stood still: the same status (size,
// modification time, device, inode) and the same bytes.
bool IsSameFile(const FileIdentity& a, const FileIdentity& b);

enum class FileChange {
    kNone,
    kChanged,   // other bytes now
    kVanished,  // removed, or moved away
    kAppeared,  // there is a file where there was none
};

// How the file went from known to now. The bytes decide: the same bytes under another inode
// or time (a sync tool writing the file anew) are no change, since replacing them loses
// nothing.
FileChange ChangeBetween(const FileIdentity& known, const FileIdentity& now);

}  // namespace kelvane

/*
 * Splits paths, finds the program's folders and makes them when asked. DataDir merely names a
 * folder from the environment, and MakeOwnerOnlyDir creates it. The folder names returned here end
 * in "/" when not empty, so a file name can be appended directly.
 */
#include "store/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "store/errors.h"
#include "store/file_ops.h"
#include "store/io_failure.h"

namespace kelvane {

PathParts SplitFileSystemPath(const std::string& path) {
    // "a/b.kvd" gives "a/" and "b.kvd"; "a/" gives an empty name.
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, last + 1), path.substr(last + 1)};
}

std::string ExecutableDir() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t size =
            CurrentFileOps().Readlinkat(AT_FDCWD, "/proc/self/exe", buffer.data(), buffer.size());
        if (size < 0) {
            throw IoError(std::string("Не удалось узнать путь к программе: ") + ErrnoText(errno));
        }
        // readlink cuts a long path silently and adds no final zero, so a full buffer may mean a
        // cut one: double it and ask again.
        if (static_cast<std::size_t>(size) < buffer.size()) {
            return SplitPath(std::string(buffer.data(), static_cast<std::size_t>(size))).dir;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    struct stat info {};
    // Also false when the lookup fails for another reason, such as a folder that may not be
    // searched.
    return !path.empty() &&
           CurrentFileOps().Fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string DataDir() {
    const auto under = [](std::string dir, const char* rest) {
        if (!dir.ends_with('/'))
            dir += '/';
        return dir + rest;
    };
    // A relative value counts as unset.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return under(dataHome, "kelvane/");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return under(home, ".local/share/kelvane/");
    return {};
}

// The folders on the way are made as std::filesystem::create_directories makes them (mode
// 0777 less the umask); something there that is not a folder fails it.
void MakeOwnerOnlyDir(const std::string& dir) {
    FileOps& ops = CurrentFileOps();
    struct stat info {};
    if (ops.Fstatat(AT_FDCWD, dir.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode))
        return;
    // Starting at 1 skips the root. "/a/b/" makes "/a", "/a/b", then the whole string, where
    // EEXIST is expected.
    for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        const std::string upTo = dir.substr(0, end);
        if (ops.Mkdirat(AT_FDCWD, upTo.c_str(), 0777) != 0 && errno != EEXIST)
            ThrowIoErrno("Не удалось создать папку", dir, errno);
        if (end == std::string::npos)
            break;
    }
    // EEXIST also covers a plain file in the way, so what stands there is looked at again.
    if (ops.Fstatat(AT_FDCWD, dir.c_str(), &info, 0) != 0)
        ThrowIoErrno("Не удалось создать папку", dir, errno);
    if (!S_ISDIR(info.st_mode))
        ThrowIoErrno("Не удалось создать папку", dir, ENOTDIR);
    ops.Fchmodat(AT_FDCWD, dir.c_str(), 0700, 0);
}

}  // namespace kelvane

#include "store/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "store/errors.h"

namespace kelvane {

namespace {

PathParts SplitAfterLastOf(const std::string& path, const char* separators) {
    const std::size_t last = path.find_last_of(separators);
    if (last == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, last + 1), path.substr(last + 1)};
}

}  // namespace

PathParts SplitPath(const std::string& path) {
    return SplitAfterLastOf(path, "\\/:");
}

PathParts SplitFileSystemPath(const std::string& path) {
    return SplitAfterLastOf(path, "/");
}

std::string ExecutableDir() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t size = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (size < 0) {
            throw IoError(std::string("Не удалось узнать путь к программе: ") +
                          std::strerror(errno));
        }
        if (static_cast<std::size_t>(size) < buffer.size()) {
            return SplitFileSystemPath(std::string(buffer.data(), static_cast<std::size_t>(size)))
                .dir;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

}  // namespace kelvane

#include "store/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "store/errors.h"

namespace kelvane {

PathParts SplitPath(const std::string& path) {
    const std::size_t last = path.find_last_of("\\/:");
    if (last == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, last + 1), path.substr(last + 1)};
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
            // Only "/" separates here: a ":" or "\\" is an ordinary character of a directory name.
            const std::string exe(buffer.data(), static_cast<std::size_t>(size));
            return exe.substr(0, exe.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

}  // namespace kelvane

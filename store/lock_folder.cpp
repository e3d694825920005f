/*
 * Chooses the folder for lock files and turns a database path into a lock's file name.
 * OpenLockFolder tries the runtime folder first and falls back to a folder under DataDir(), which
 * it makes if needed. Both candidates go through OpenPrivate, which hands back the open descriptor
 * together with a refusal text, empty on success. RuntimeDirProblem repeats the first check just
 * to report that text. LockNameFor needs no folder and can be called on its own.
 */
#include "store/lock_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "store/paths.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "store/io_failure.h"
#include "store/sha256.h"

namespace kelvane {
namespace {

constexpr mode_t kGroupAndOtherBits = 077;
constexpr std::size_t kNameDigits = 32;

// The folder at path opened without following a final link; the reason it will not do, or
// empty.
std::string OpenPrivate(const std::string& path, bool mayTighten, FileDescriptor& dir) {
    FileOps& ops = CurrentFileOps();
    dir = FileDescriptor(
        ops.Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (dir.get() < 0)
        return std::strerror(errno);
    struct stat info {};
    // The checks look at the open descriptor, not the path again, so they describe the very folder
    // that dir holds even if the path is renamed meanwhile.
    if (ops.Fstat(dir.get(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "это не папка";
    if (info.st_uid != ::geteuid())
        return "папка принадлежит другому пользователю";
    // Mode 0750 leaves 050 here: refused without mayTighten, otherwise cut to 0700.
    if ((info.st_mode & kGroupAndOtherBits) != 0 &&
        (!mayTighten || ops.Fchmod(dir.get(), info.st_mode & 0700) != 0))
        return "в папку могут заходить другие пользователи";
    return {};
}

std::string WithSlash(std::string dir) {
    if (!dir.ends_with('/'))
        dir += '/';
    return dir;
}

std::optional<std::string> RuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return std::nullopt;
    return WithSlash(runtime);
}

}  // namespace

std::string RuntimeDirProblem() {
    const std::optional<std::string> runtime = RuntimeDir();
    if (!runtime)
        return {};
    FileDescriptor dir;
    return OpenPrivate(*runtime, false, dir);
}

LockFolder OpenLockFolder() {
    LockFolder folder;
    if (const std::optional<std::string> runtime = RuntimeDir();
        runtime && OpenPrivate(*runtime, false, folder.dir).empty()) {
        folder.path = *runtime;
        return folder;
    }
    const std::string data = DataDir();
    if (data.empty())
        throw IoError(
            "Не удалось найти папку для блокировок: не заданы ни XDG_RUNTIME_DIR, ни HOME");
    folder.path = data + "locks/";
    // The data folder comes first: made merely as a parent of locks/, it would get the wider mode
    // MakeOwnerOnlyDir gives to parents.
    MakeOwnerOnlyDir(data);
    MakeOwnerOnlyDir(folder.path);
    // MakeOwnerOnlyDir leaves an existing folder's mode alone, so tightening is allowed here.
    if (const std::string problem = OpenPrivate(folder.path, true, folder.dir); !problem.empty())
        ThrowIo("Не удалось открыть папку блокировок", folder.path, problem);
    return folder;
}

std::string LockNameFor(const std::string& dbPath) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(dbPath, error);
    if (error)
        path = dbPath;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    const std::string named = error ? path.lexically_normal().string() : canonical.string();
    const std::optional<Sha256Digest> digest = Sha256Of(named);
    if (!digest)
        throw IoError("Не удалось вычислить SHA-256 пути к базе");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "kelvane-";
    // Half as many bytes as digits: a byte 0xA7 adds "a7".
    for (std::size_t i = 0; i < kNameDigits / 2; ++i) {
        name += kHex[(*digest)[i] >> 4];
        name += kHex[(*digest)[i] & 0xF];
    }
    return name + ".lock";
}

}  // namespace kelvane

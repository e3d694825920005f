#include "store/database_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "store/io_failure.h"

namespace kelvane {
namespace {

constexpr mode_t kCopyMode = 0600;
constexpr int kMaxCopiesPerSecond = 100;

std::string LocalTime(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    return text;
}

std::string BaseName(const std::string& dbName) {
    const std::string suffix = ".kvd";
    if (dbName.size() > suffix.size() && dbName.ends_with(suffix))
        return dbName.substr(0, dbName.size() - suffix.size());
    return dbName;
}

// What a copy's name adds to the stem: " 100" at most, then ".kvd".
constexpr std::size_t kCountAndSuffixBytes = 4 + 4;

// text cut to at most maxBytes, never inside a UTF-8 character.
std::string CutAtCharacter(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// "<name> (копия YYYY-MM-DD HH-MM-SS)", to which the copies' names add ".kvd"; the name is cut
// so that the whole fits in one file name (NAME_MAX bytes), however long the database's is.
std::string CopyStem(const std::string& dbName, std::time_t when) {
    const std::string tail = " (копия " + LocalTime(when) + ")";
    return CutAtCharacter(BaseName(dbName), NAME_MAX - kCountAndSuffixBytes - tail.size()) + tail;
}

// For a file system whose names are shorter still.
std::string ShortCopyStem(std::time_t when) {
    return "Kelvane (копия " + LocalTime(when) + ")";
}

std::string CopyPath(const std::string& stem, int n) {
    return stem + (n == 1 ? "" : " " + std::to_string(n)) + ".kvd";
}

// Takes the name before anything is written, so that two runs ending in the same second
// never write over each other's copy.
std::string ClaimName(const std::string& dir, const std::string& dbName, std::time_t when) {
    FileOps& ops = CurrentFileOps();
    std::string stem = dir + CopyStem(dbName, when);
    for (int n = 1; n <= kMaxCopiesPerSecond; ++n) {
        const std::string path = CopyPath(stem, n);
        const int fd =
            ops.Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCopyMode);
        if (fd >= 0) {
            ops.Close(fd);
            return path;
        }
        if (errno == ENAMETOOLONG && stem != dir + ShortCopyStem(when)) {
            stem = dir + ShortCopyStem(when);
            n = 0;  // the short name's own count from 1
            continue;
        }
        if (errno != EEXIST)
            ThrowIoErrno("Не удалось создать файл", path, errno);
    }
    ThrowIoErrno("Не удалось создать файл", stem + ".kvd", EEXIST);
}

}  // namespace

std::string CopyName(const std::string& dbName, std::time_t when) {
    return CopyStem(dbName, when) + ".kvd";
}

std::string WriteCopy(const std::string& dir, const std::string& dbName, const DatabaseKey& key,
                      const Lines& dbLines, std::time_t when) {
    const std::string path = ClaimName(dir, dbName, when);
    try {
        WriteDatabase(path, key, dbLines);
    } catch (...) {
        CurrentFileOps().Unlinkat(AT_FDCWD, path.c_str(), 0);
        throw;
    }
    return path;
}

std::vector<CopyPlace> CopyPlaces(const std::string& dbDir, const std::string& exeDir) {
    std::vector<CopyPlace> places = {{dbDir, false}};
    if (exeDir != dbDir)
        places.push_back({exeDir, false});
    if (const std::string data = DataDir(); !data.empty() && data != dbDir && data != exeDir)
        places.push_back({data, true});
    return places;
}

std::string WriteCopyInFirstPlace(const std::vector<CopyPlace>& places, const std::string& dbName,
                                  const DatabaseKey& key, const Lines& dbLines, std::time_t when) {
    std::string failures;
    for (const CopyPlace& place : places) {
        try {
            if (place.create)
                MakeOwnerOnlyDir(place.dir);
            return WriteCopy(place.dir, dbName, key, dbLines, when);
        } catch (const IoError& error) {
            failures += failures.empty() ? error.what() : std::string("; ") + error.what();
        }
    }
    throw IoError(failures.empty() ? "Некуда записать копию базы" : failures);
}

}  // namespace kelvane

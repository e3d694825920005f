#include "store/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "store/backup.h"
#include "store/cipher.h"
#include "store/database_read.h"
#include "store/errors.h"
#include "store/file_identity.h"
#include "store/file_io.h"
#include "store/file_ops.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

// With this cipher a file others may read is a secret others may read.
const ReplacePolicy kDatabasePolicy{0600, false, kMaxDatabaseBytes};

std::uint32_t MillisecondTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Three digests of random numbers below 999999; nothing depends on which numbers are drawn.
std::string NewSalt() {
    std::mt19937 generator(MillisecondTicks());
    std::uniform_int_distribution<int> draw(0, 999998);
    std::string salt;
    for (int i = 0; i < 3; ++i) {
        salt += Md5Hex(std::to_string(draw(generator)));
    }
    return salt;
}

}  // namespace

bool ReadDatabase(const std::string& dbPath, const Keys& keys, Lines& dbLines,
                  FileIdentity* identity) {
    Lines lines = ReadDecipheredLines(dbPath, keys, identity);
    if (lines.size() < 2) {
        Wipe(lines);
        Wipe(dbLines);
        throw IndexError("Файл базы \"" + dbPath +
                         "\" слишком короткий: в нём нет строки проверки и строки соли");
    }
    const bool checkMatches = lines[0] == Md5Hex(lines[1]);
    lines.DropFront(2);
    Wipe(dbLines);
    dbLines.swap(lines);
    return checkMatches;
}

void AddCheckLines(Lines& dbLines) {
    const std::string salt = NewSalt();
    dbLines.push_front(salt);
    dbLines.push_front(Md5Hex(salt));
}

bool CheckDatabaseSavePath(const std::string& dbPath) {
    if (const std::string problem = BackupSlotNameProblem(dbPath); !problem.empty())
        throw IoError("Не удалось сохранить базу: " + problem);
    return ResolveForReplace(dbPath, kDatabasePolicy.maxOldBytes).exists;
}

// The lines are joined, padded and enciphered in one buffer: no plaintext copy is left.
DatabaseWritten WriteDatabase(const std::string& dbPath, const Keys& keys, const Lines& dbLines,
                              const FileIdentity* expected) {
    const std::size_t textSize = JoinedSize(dbLines);
    std::string fileBytes(EncipheredSize(textSize), '\0');
    JoinLinesInto(dbLines, fileBytes.data());
    EncipherInPlace(fileBytes, textSize, keys);
    ReplacePolicy policy = kDatabasePolicy;
    policy.expected = expected;
    const Replaced replaced = ReplaceFile(dbPath, fileBytes, policy);
    return {replaced.existed && (replaced.oldMode & 077) != 0};
}

bool IsOpenToOthers(const std::string& dbPath) {
    struct stat info {};
    return CurrentFileOps().Fstatat(AT_FDCWD, dbPath.c_str(), &info, 0) == 0 &&
           S_ISREG(info.st_mode) && (info.st_mode & 077) != 0;
}

std::string OpenedOpenToOthersNotice(const std::string& dbPath) {
    return "Файл базы \"" + dbPath +
           "\" доступен другим пользователям; при сохранении он станет доступен только вам";
}

std::string OpenToOthersNotice(const std::string& dbPath) {
    return "Файл базы \"" + dbPath +
           "\" был доступен другим пользователям; теперь он доступен только вам (права 0600)";
}

}  // namespace kelvane

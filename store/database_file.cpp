#include "store/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "store/backup.h"
#include "store/cipher.h"
#include "store/database_read.h"
#include "store/errors.h"
#include "store/file_identity.h"
#include "store/file_io.h"
#include "store/file_ops.h"
#include "store/heap_ahead.h"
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

// The bytes of the file at dbPath; with identity, its status before the read.
std::string ReadBytes(const std::string& dbPath, FileIdentity* identity, FileIdentity& before) {
    before = identity ? StatusOf(dbPath) : FileIdentity{};
    return ReadWholeFile(dbPath, kMaxDatabaseBytes);
}

// Lines of the plaintext into dbLines without the check and salt lines; true when they match.
bool TakeCardLines(Lines lines, const std::string& dbPath, Lines& dbLines) {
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

ModernKey DeriveThroughSlow(std::string_view password, const KdfParams& kdf, const ModernSalt& salt,
                            const SlowWork& slow) {
    ModernKey key;
    std::string failure;
    slow([&] {
        try {
            key = DeriveModernKey(password, kdf, salt);
        } catch (const StoreError& error) {
            failure = error.what();
        }
    });
    if (!failure.empty())
        throw StoreError(failure);
    return key;
}

bool OpenModern(std::string& bytes, const std::string& dbPath, std::string_view password,
                DatabaseKey& key, Lines& dbLines, const SlowWork& slow) {
    ModernHeader header;
    try {
        header = ParseModernHeader(bytes, dbPath);
    } catch (const StoreError&) {
        Wipe(dbLines);
        throw;
    }
    ModernKey modern = DeriveThroughSlow(password, header.kdf, header.salt, slow);
    bool opened = false;
    try {
        opened = OpenModernWithKey(bytes, header, modern, dbPath, dbLines);
    } catch (const StoreError&) {
        Wipe(modern);
        throw;
    }
    if (opened) {
        Wipe(key);
        key = DatabaseKey(modern);
    }
    Wipe(modern);
    return opened;
}

}  // namespace

bool ReadDatabase(const std::string& dbPath, const Keys& keys, Lines& dbLines,
                  FileIdentity* identity) {
    return TakeCardLines(ReadDecipheredLines(dbPath, keys, identity), dbPath, dbLines);
}

// A modern file whose seal opened holds the text a classic one does; its check line can only
// fail when the file was written wrong, which is damage all the same.
bool OpenModernWithKey(std::string& fileBytes, const ModernHeader& header, const ModernKey& key,
                       const std::string& dbPath, Lines& dbLines) {
    if (!KeyCheckMatches(header, key))
        return false;
    try {
        OpenSealInPlace(fileBytes, key, dbPath);
        if (!TakeCardLines(SplitLines(fileBytes), dbPath, dbLines))
            throw DamagedFileError("Файл базы \"" + dbPath +
                                   "\" повреждён: строка проверки не совпадает");
    } catch (const StoreError&) {
        Wipe(dbLines);
        throw;
    }
    return true;
}

bool ReadDatabase(const std::string& dbPath, const DatabaseKey& key, Lines& dbLines,
                  FileIdentity* identity) {
    if (key.format == DatabaseFormat::kClassic)
        return ReadDatabase(dbPath, key.keys, dbLines, identity);
    FileIdentity before;
    std::string bytes = ReadBytes(dbPath, identity, before);
    WipeOnExit wipeBytes(bytes);
    if (identity)
        *identity = IdentityOfRead(dbPath, before, bytes);
    if (!IsModernDatabase(bytes))
        return false;
    const ModernHeader header = ParseModernHeader(bytes, dbPath);
    if (!(header.kdf == key.modern.kdf && header.salt == key.modern.salt))
        return false;
    return OpenModernWithKey(bytes, header, key.modern, dbPath, dbLines);
}

// The classic file's lines, deciphered with the password's keys, into dbLines; the keys become
// the run's when the check line matches.
bool OpenClassic(std::string_view password, const std::string& dbPath, DatabaseKey& key,
                 Lines& dbLines, const std::function<Lines(const Keys&)>& decipheredLines) {
    Keys keys = DeriveKeys(password);
    bool checkMatches = false;
    try {
        checkMatches = TakeCardLines(decipheredLines(keys), dbPath, dbLines);
    } catch (...) {
        Wipe(keys);
        throw;
    }
    if (checkMatches) {
        Wipe(key);
        key = DatabaseKey(keys);
    }
    Wipe(keys);
    return checkMatches;
}

// The open of a large file, whose first piece tells its format: a classic one is deciphered
// and split as it is read, its identity taken meanwhile. A modern one is only read, whole into
// bytes with its identity, and nothing is returned: OpenDatabase opens it.
std::optional<bool> OpenLarge(FileReader& reader, const std::string& dbPath,
                              std::string_view password, DatabaseKey& key, Lines& dbLines,
                              const FileIdentity& before, FileIdentity& identity,
                              std::string& bytes) {
    bytes.resize(kStreamPieceBytes);
    bytes.resize(reader.Read(bytes.data(), bytes.size()));
    if (IsModernDatabase(bytes)) {
        reader.ReadRest(bytes);
        identity = IdentityOfRead(dbPath, before, bytes);
        return std::nullopt;
    }
    return OpenClassic(password, dbPath, key, dbLines, [&](const Keys& keys) {
        return StreamedLines(dbPath, reader, bytes, keys, before, identity);
    });
}

bool OpenDatabase(const std::string& dbPath, std::string_view password, DatabaseKey& key,
                  Lines& dbLines, FileIdentity* identity, const SlowWork& slow) {
    FileIdentity before;
    std::string bytes;
    WipeOnExit wipeBytes(bytes);
    bool readWhole = false;
    if (identity) {
        before = StatusOf(dbPath);
        if (before.exists && static_cast<std::uint64_t>(before.size) >= kStreamedFileBytes) {
            // The lines, then the cards and the tree made of them, take about three times the
            // file's size in fresh memory.
            FaultInHeapAhead(3 * static_cast<std::size_t>(before.size));
            FileReader reader(dbPath, kMaxDatabaseBytes);
            if (const std::optional<bool> opened =
                    OpenLarge(reader, dbPath, password, key, dbLines, before, *identity, bytes))
                return *opened;
            readWhole = true;  // a modern file, in bytes with its identity
        }
    }
    if (!readWhole)
        bytes = ReadWholeFile(dbPath, kMaxDatabaseBytes);
    if (IsModernDatabase(bytes)) {
        if (identity && !readWhole)
            *identity = IdentityOfRead(dbPath, before, bytes);
        return OpenModern(bytes, dbPath, password, key, dbLines, slow);
    }
    return OpenClassic(password, dbPath, key, dbLines, [&](const Keys& keys) {
        return DecipheredLinesOfRead(dbPath, bytes, keys, before, identity);
    });
}

bool IsPasswordOf(const DatabaseKey& key, std::string_view password, const SlowWork& slow) {
    if (key.format == DatabaseFormat::kClassic) {
        Keys keys = DeriveKeys(password);
        const bool same = keys == key.keys;
        Wipe(keys);
        return same;
    }
    ModernKey modern = DeriveThroughSlow(password, key.modern.kdf, key.modern.salt, slow);
    ModernHeader header;
    header.keyCheck = key.modern.keyCheck;
    const bool same = KeyCheckMatches(header, modern);
    Wipe(modern);
    return same;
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

std::string DatabaseBytes(const DatabaseKey& key, const Lines& dbLines) {
    const std::size_t textSize = JoinedSize(dbLines);
    if (key.format == DatabaseFormat::kClassic) {
        std::string fileBytes(EncipheredSize(textSize), '\0');
        JoinLinesInto(dbLines, fileBytes.data());
        EncipherInPlace(fileBytes, textSize, key.keys);
        return fileBytes;
    }
    std::string fileBytes(SealedSize(textSize), '\0');
    JoinLinesInto(dbLines, fileBytes.data() + kModernHeaderBytes);
    SealInPlace(fileBytes, textSize, key.modern);
    return fileBytes;
}

DatabaseWritten WriteDatabase(const std::string& dbPath, const DatabaseKey& key,
                              const Lines& dbLines, const FileIdentity* expected) {
    if (key.format == DatabaseFormat::kClassic)
        return WriteDatabase(dbPath, key.keys, dbLines, expected);
    const std::string fileBytes = DatabaseBytes(key, dbLines);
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

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "store/cipher.h"
#include "store/errors.h"
#include "store/file_identity.h"
#include "store/file_io.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

constexpr mode_t kNewDatabaseMode = 0600;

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
    const FileIdentity before = identity ? StatusOf(dbPath) : FileIdentity{};
    std::string plaintext = ReadWholeFile(dbPath);
    if (identity)
        *identity = IdentityOfRead(dbPath, before, plaintext);
    WipeOnExit wipePlaintext(plaintext);
    DecipherInPlace(plaintext, keys);
    Lines lines = SplitLines(plaintext);
    if (lines.size() < 2) {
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

// The lines are joined, padded and enciphered in one buffer: no plaintext copy is left.
void WriteDatabase(const std::string& dbPath, const Keys& keys, const Lines& dbLines) {
    const std::size_t textSize = JoinedSize(dbLines);
    std::string fileBytes(EncipheredSize(textSize), '\0');
    JoinLinesInto(dbLines, fileBytes.data());
    EncipherInPlace(fileBytes, textSize, keys);
    ReplaceFile(dbPath, fileBytes, kNewDatabaseMode);
}

}  // namespace kelvane

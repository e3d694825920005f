#include <chrono>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "store/cipher.h"
#include "store/errors.h"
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

bool ReadDatabase(const std::string& dbPath, const Keys& keys, Lines& dbLines) {
    std::string plaintext = DecipherBytes(ReadWholeFile(dbPath), keys);
    WipeOnExit wipePlaintext(plaintext);
    Lines lines = SplitLines(plaintext);
    if (lines.size() < 2) {
        Wipe(lines);
        throw IndexError("Файл базы \"" + dbPath +
                         "\" слишком короткий: в нём нет строки проверки и строки соли");
    }
    const bool checkMatches = lines[0] == Md5Hex(lines[1]);
    Wipe(dbLines);
    dbLines.reserve(lines.size() - 2);
    dbLines.insert(dbLines.end(), std::make_move_iterator(lines.begin() + 2),
                   std::make_move_iterator(lines.end()));
    Wipe(lines);
    return checkMatches;
}

void AddCheckLines(Lines& dbLines) {
    std::string salt = NewSalt();
    std::string check = Md5Hex(salt);
    dbLines.insert(dbLines.begin(), {std::move(check), std::move(salt)});
}

void WriteDatabase(const std::string& dbPath, const Keys& keys, const Lines& dbLines) {
    std::string plaintext = JoinLines(dbLines);
    const std::string fileBytes = EncipherText(plaintext, keys);
    Wipe(plaintext);
    ReplaceFile(dbPath, fileBytes, kNewDatabaseMode);
}

}  // namespace kelvane

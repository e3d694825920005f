// The whole read path of a database file: deciphering, line splitting, the check line and the
// card lines. The file is read both from memory and through ReadDatabase, which must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/card_checks.h"
#include "fuzz/fuzz_password.h"
#include "fuzz/memory_file.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/lines.h"

namespace {

struct InMemoryRead {
    bool enoughLines = false;
    bool checkMatches = false;
    Lines cardLines;
};

InMemoryRead ReadFromMemory(std::string_view fileBytes, const Keys& keys) {
    InMemoryRead read;
    Lines lines = kelvane::SplitLines(kelvane::DecipherBytes(fileBytes, keys));
    if (lines.size() < 2) {
        return read;
    }
    read.enoughLines = true;
    read.checkMatches = lines[0] == kelvane::Md5Hex(lines[1]);
    read.cardLines.assign(lines.begin() + 2, lines.end());
    return read;
}

void RequireSame(bool a, bool b) {
    if (a != b) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Keys keys = kelvane::DeriveKeys(kFuzzPassword);
    static MemoryFile file;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const InMemoryRead expected = ReadFromMemory(bytes, keys);

    file.Fill(data, size);
    Lines dbLines;
    bool checkMatches = false;
    try {
        checkMatches = kelvane::ReadDatabase(file.Path(), keys, dbLines);
    } catch (const kelvane::IndexError&) {
        RequireSame(expected.enoughLines, false);
        return 0;
    }
    RequireSame(expected.enoughLines, true);
    RequireSame(checkMatches, expected.checkMatches);
    RequireSame(dbLines == expected.cardLines, true);

    if (checkMatches) {
        CheckParseCards(dbLines, true);
    }
    return 0;
}

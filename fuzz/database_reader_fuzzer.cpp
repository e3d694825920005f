// The whole read path of a database file: deciphering, line splitting, the check line and the
// card lines. A classic file is read both from memory and through ReadDatabase, which must
// agree. A modern one (the magic first) goes through OpenDatabase without its derivation, which
// must refuse it, and, when its header names the seed corpus's salt and parameters, is opened
// in memory with their key derived once: the header's bounds, the key check, the seal and the
// card lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz/card_checks.h"
#include "fuzz/fuzz_password.h"
#include "fuzz/memory_file.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/lines.h"
#include "store/modern_format.h"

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

// Refused whole or opened whole; nothing but the store's errors, and a header that parses is
// within the bounds and the file's size.
void FuzzModern(std::string_view bytes, const MemoryFile& file) {
    static const kelvane::ModernKey key =
        kelvane::DeriveModernKey(kFuzzPassword, kelvane::kMinimumKdf, kFuzzSalt);
    {
        kelvane::DatabaseKey opened;
        Lines dbLines;
        bool derived = false;
        try {
            const bool open =
                kelvane::OpenDatabase(file.Path(), kFuzzPassword, opened, dbLines, nullptr,
                                      [&](const std::function<void()>&) { derived = true; });
            RequireSame(open, false);  // the key was never derived
            RequireSame(derived, true);
        } catch (const kelvane::StoreError&) {
            RequireSame(dbLines.empty(), true);
        }
    }
    kelvane::ModernHeader header;
    try {
        header = kelvane::ParseModernHeader(bytes, "fuzz");
    } catch (const kelvane::DamagedFileError&) {
        return;
    }
    RequireSame(header.kdf.memoryBytes <= kelvane::kMaximumKdfMemory &&
                    header.kdf.passes <= kelvane::kMaximumKdfPasses &&
                    bytes.size() >= kelvane::kModernHeaderBytes + kelvane::kModernTagBytes,
                true);
    if (!(header.kdf == key.kdf && header.salt == key.salt))
        return;
    std::string buffer(bytes);
    Lines dbLines;
    try {
        if (kelvane::OpenModernWithKey(buffer, header, key, "fuzz", dbLines))
            CheckParseCards(dbLines, true);
    } catch (const kelvane::DamagedFileError&) {
        RequireSame(dbLines.empty(), true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Keys keys = kelvane::DeriveKeys(kFuzzPassword);
    static MemoryFile file;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const InMemoryRead expected = ReadFromMemory(bytes, keys);

    file.Fill(data, size);
    if (kelvane::IsModernDatabase(bytes)) {
        FuzzModern(bytes, file);
        return 0;
    }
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

#pragma once

#include <string_view>

#include "store/cipher.h"
#include "store/modern_format.h"

// What every writer of a database file needs: the format and the key of that format. A
// database keeps its format until the user converts it, so its backups, copies and rescue
// copies are written the same way.
namespace kelvane {

enum class DatabaseFormat { kClassic, kModern };

struct DatabaseKey {
    DatabaseFormat format = DatabaseFormat::kClassic;
    Keys keys{};         // the classic slots; zero for a modern database
    ModernKey modern{};  // for a modern database only

    DatabaseKey() = default;
    // The classic key of these slots.
    DatabaseKey(const Keys& classic) : keys(classic) {}  // NOLINT: a classic key is its slots
    explicit DatabaseKey(const ModernKey& key) : format(DatabaseFormat::kModern), modern(key) {}
};

// The key of password in format; a modern one gets a fresh salt and kdf. Throws StoreError.
DatabaseKey MakeDatabaseKey(DatabaseFormat format, std::string_view password, const KdfParams& kdf);

// The name of the format as the user sees it.
const char* FormatName(DatabaseFormat format);

void Wipe(DatabaseKey& key);

}  // namespace kelvane

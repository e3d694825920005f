/*
 * Builds the key for one of the two file formats from a password, names the formats for the user
 * and wipes keys.
 */
#include "store/database_key.h"

#include "store/wipe.h"

namespace kelvane {

DatabaseKey MakeDatabaseKey(DatabaseFormat format, std::string_view password,
                            const KdfParams& kdf) {
    if (format == DatabaseFormat::kClassic)
        return DatabaseKey(DeriveKeys(password));
    ModernKey modern = MakeModernKey(password, kdf);
    DatabaseKey key(modern);
    // The DatabaseKey constructor copied modern, so this local would otherwise leave a second copy
    // of the secret behind.
    Wipe(modern);
    return key;
}

const char* FormatName(DatabaseFormat format) {
    return format == DatabaseFormat::kModern ? "современный (Argon2id и XChaCha20-Poly1305)"
                                             : "классический (XOR с ключами из MD5)";
}

void Wipe(DatabaseKey& key) {
    Wipe(key.keys);
    Wipe(key.modern);
}

}  // namespace kelvane

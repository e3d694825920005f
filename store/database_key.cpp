#include "store/database_key.h"

#include "store/wipe.h"

namespace kelvane {

const char* FormatName(DatabaseFormat format) {
    return format == DatabaseFormat::kModern ? "современный (Argon2id и XChaCha20-Poly1305)"
                                             : "классический (XOR с ключами из MD5)";
}

void Wipe(DatabaseKey& key) {
    Wipe(key.keys);
    Wipe(key.modern);
}

}  // namespace kelvane

#include "store/wipe.h"

#include <openssl/crypto.h>

namespace kelvane {

void Wipe(std::string& text) {
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

// The list overwrites its blocks of text itself as it frees them.
void Wipe(Lines& lines) {
    lines.clear();
}

void Wipe(tkart& card) {
    Wipe(card.name);
    for (tzapkart& entry : card.entries) {
        Wipe(entry.name);
        Wipe(entry.value);
    }
    card.entries.clear();
    Wipe(card.notes);
}

void Wipe(Cards& karts) {
    for (tkart& card : karts) {
        Wipe(card);
    }
    karts.clear();
}

void Wipe(Keys& keys) {
    OPENSSL_cleanse(keys.data(), sizeof(keys));
}

}  // namespace kelvane

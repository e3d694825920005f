#include "store/wipe.h"

#include "base/wipe_memory.h"

namespace kelvane {

void Wipe(std::string& text) {
    WipeString(text);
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
    WipeMemory(keys.data(), sizeof(keys));
}

}  // namespace kelvane

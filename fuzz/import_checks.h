#pragma once

#include <cstdlib>
#include <string_view>

#include "store/cards.h"
#include "store/interchange.h"

// What must hold of every file an import accepts: the sections it makes keep the card array's
// rules (ids are positions, a parent comes before its children), no name or value holds a line
// break, what was there before stays, and the entries can be counted back.
void CheckImported(const kelvane::InterchangeGroup& root);

// One fuzz input through an import: read refuses with ImportError only; what it accepts passes
// CheckImported, and what an export (write) makes of the sections reads back with as many
// entries.
template <class Read, class Write>
int FuzzImport(std::string_view bytes, Read read, Write write) {
    kelvane::InterchangeGroup root;
    try {
        root = read(bytes);
    } catch (const kelvane::ImportError&) {
        return 0;
    }
    CheckImported(root);
    Cards karts;
    kelvane::AppendImported(karts, root, "Импорт fuzz");
    const kelvane::InterchangeGroup exported = kelvane::ExportedGroup(karts, "Kelvane");
    if (kelvane::CountEntries(read(write(exported))) != kelvane::CountEntries(exported))
        std::abort();
    return 0;
}

/*
 * Appends an imported group tree to an array that already holds one card, then checks every card
 * and aborts at the first broken rule, so that the fuzzer sees a crash.
 */
#include "fuzz/import_checks.h"

#include <cstdlib>
#include <string_view>

#include "store/cards.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool OnOneLine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

void CheckImported(const kelvane::InterchangeGroup& root) {
    Cards karts;
    karts.push_back({0, 1, "Было", {{"a", "b", 3}}, "", false});
    const tkart before = karts[0];
    const std::size_t added = kelvane::AppendImported(karts, root, "Импорт fuzz");
    Require(karts[0] == before);
    // The earlier card and the section titled for the import are not in the returned count: 5
    // added make 7 cards.
    Require(karts.size() == added + 2);
    Require(karts[1].parent == 0 && karts[1].name == "Импорт fuzz");
    for (std::size_t i = 0; i < karts.size(); ++i) {
        const tkart& card = karts[i];
        Require(card.id == static_cast<std::int32_t>(i + 1));
        // Ids are index plus one, so the card at index 2 (id 3) can only have parent 2, the titled
        // section.
        Require(i < 2 || (card.parent >= 2 && card.parent <= static_cast<std::int32_t>(i)));
        Require(!card.name.empty() && OnOneLine(card.name));
        for (const tzapkart& entry : card.entries) {
            Require(OnOneLine(entry.name) && OnOneLine(entry.value));
            Require(entry.attr <= 3);
        }
        Require(card.notes.empty() || card.notes.ends_with("\r\n"));
    }
    // Every entry is a section, and the sections that are groups hold at most one entry each.
    const std::size_t entries = kelvane::CountEntries(root);
    Require(entries <= added);
}

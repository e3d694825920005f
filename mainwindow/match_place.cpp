/*
 * Folds the searched text once, then compares it with each field of a card in display order and
 * returns at the first hit, so later fields are not folded.
 */
#include "mainwindow/match_place.h"

#include <string>

#include "mainwindow/card_search.h"
#include "store/wipe.h"

namespace card_search {
namespace {

// The needle must be folded already.
bool Holds(const std::string& haystack, const std::string& needle) {
    std::string folded = Folded(haystack);
    const bool found = folded.find(needle) != std::string::npos;
    kelvane::Wipe(folded);
    return found;
}

}  // namespace

std::optional<MatchPlace> FirstMatchIn(const tkart& card, std::string_view text) {
    // An empty needle would be found in the name of every card.
    if (text.empty())
        return std::nullopt;
    const std::string needle = Folded(text);
    if (Holds(card.name, needle))
        return MatchPlace{MatchPlace::Kind::kName, 0};
    for (std::size_t i = 0; i < card.entries.size(); ++i) {
        // Grid rows start at 1: entries[0] gives row 1, entries[2] row 3.
        if (Holds(card.entries[i].name, needle) || Holds(card.entries[i].value, needle))
            return MatchPlace{MatchPlace::Kind::kEntry, static_cast<int>(i) + 1};
    }
    if (Holds(card.notes, needle))
        return MatchPlace{MatchPlace::Kind::kNotes, 0};
    return std::nullopt;
}

}  // namespace card_search

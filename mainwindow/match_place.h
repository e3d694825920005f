#pragma once

#include <optional>
#include <string_view>

#include "store/cards.h"

// Where in one card a found text is, so that the card pane can show it: the first of the
// name, the entries (field name, then value, row by row) and the notes that holds it, ignoring
// case as the find does.
namespace card_search {

struct MatchPlace {
    enum class Kind { kName, kEntry, kNotes };
    Kind kind = Kind::kName;
    int row = 0;  // the entry's grid row (1-based), for kEntry
};

// nullopt when the card does not hold text (or text is empty).
std::optional<MatchPlace> FirstMatchIn(const tkart& card, std::string_view text);

}  // namespace card_search

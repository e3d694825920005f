#pragma once

#include "store/cards.h"
#include "store/lines.h"

namespace kelvane {

// Fills karts from the database's card lines. On malformed lines throws ParseError (or
// ConvertError) and leaves karts as far as it got: earlier cards complete, later ones zero.
// A card or entry count that the remaining lines cannot hold is the same "list ends early"
// ParseError, raised before anything is reserved for it; karts then stays empty (a bad card
// count) or the card keeps no entries (a bad entry count).
void ParseCards(const Lines& dbLines, Cards& karts);

// The same, giving up the lines as they are read, so that the lines and the cards are not
// both held in full; dbLines is left empty (wiped) whatever the outcome.
void ParseCards(Lines&& dbLines, Cards& karts);

// The card lines of karts, count line first.
Lines SerializeCards(const Cards& karts);

}  // namespace kelvane

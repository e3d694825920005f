#pragma once

#include <cstddef>

#include "store/cards.h"
#include "store/lines.h"

// A long list of card lines parsed on several threads at once.
namespace kelvane {

// How many parts ParseCardsInParts makes of a list of lineCount lines on this machine: one for
// a short list, never more than the processor has cores.
std::size_t CardPartsFor(std::size_t lineCount);

// The same cards and the same error as ParseCards(dbLines, karts), read in up to parts parts at
// once, each on a thread of its own. A part begins where a card block appears to begin, told
// by its coordinates; the part before it must end on that very line. Where one does not, where
// a part fails, or in a list whose ids are not the cards' positions, the whole list is parsed
// again front to back, which then gives the result. No line is given up; dbLines must not
// change meanwhile.
void ParseCardsInParts(const Lines& dbLines, Cards& karts, std::size_t parts);

}  // namespace kelvane

#pragma once

#include <atomic>
#include <cstddef>

#include "store/cards.h"
#include "store/lines.h"

// A long list of card lines parsed on several threads at once.
namespace kelvane {

// How many parts ParseCardsInParts makes of a list of lineCount lines on this machine: one
// below about 75 000 cards' lines, never more than the processor has cores.
std::size_t CardPartsFor(std::size_t lineCount);

// The same cards and the same error as ParseCards(dbLines, karts), read in up to parts parts at
// once. The first part, a third of the lines, is read on the calling thread and gives up its
// lines as it goes once readersDone is true (others read them until then); each other part is read
// on a thread of its own and gives up nothing. A part begins where a card block appears to
// begin, told by its coordinates, and counts only where the part before it ended on that very
// line; from where one does not (a list whose ids are not the cards' positions, a note that
// reads like a card), the cards are parsed again front to back. The lines left are the
// caller's to empty; nobody may change dbLines meanwhile.
void ParseCardsInParts(Lines& dbLines, Cards& karts, std::size_t parts,
                       const std::atomic<bool>& readersDone);

}  // namespace kelvane

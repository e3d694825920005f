#pragma once

#include "store/lines.h"

// Runs ParseCards on lines as the program does and aborts on anything it must never do: an
// exception other than the store's own errors, or a card array larger than the lines could
// describe. With checkRoundTrip, parsed cards must also come back unchanged through
// SerializeCards and a second ParseCards.
void CheckParseCards(const Lines& lines, bool checkRoundTrip);

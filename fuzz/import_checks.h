#pragma once

#include "store/interchange.h"

// What must hold of every file an import accepts: the sections it makes keep the card array's
// rules (ids are positions, a parent comes before its children), no name or value holds a line
// break, what was there before stays, and the entries can be counted back.
void CheckImported(const kelvane::InterchangeGroup& root);

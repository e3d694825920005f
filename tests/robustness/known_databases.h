#pragma once

#include <string>

#include "store/cards.h"
#include "store/database_file.h"
#include "store/lines.h"

// Databases whose file bytes are known in advance: the salt line comes from a fixed seed
// instead of the clock, so enciphering the same cards always gives the same bytes.

Keys TestKeys();

// Four cards in a small tree, with Cyrillic text, both attribute bits and notes.
Cards SampleCards();

// count generated cards under one top card; big enough that a save takes a while.
Cards ManyCards(int count);

// The check line, the salt line made from saltSeed, then the card lines of karts.
Lines DatabaseLines(const Cards& karts, const std::string& saltSeed);

// The file bytes WriteDatabase gives for dbLines under TestKeys().
std::string DatabaseBytes(const Lines& dbLines);

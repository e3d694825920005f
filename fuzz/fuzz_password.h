#pragma once

// The password of every database in the seed corpus; the fuzz targets decipher with its keys.
inline constexpr const char* kFuzzPassword = "ключ-fuzz";

#include "store/modern_format.h"

// The salt of the modern databases in the seed corpus, so that the fuzz target derives their
// key once and opens them without a derivation per input.
inline constexpr kelvane::ModernSalt kFuzzSalt = {1, 2,  3,  4,  5,  6,  7,  8,
                                                  9, 10, 11, 12, 13, 14, 15, 16};

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/cards.h"
#include "store/cipher.h"

// Made-up databases for the benchmarks: the same count and seed always give the same cards.
namespace kelvane::bench {

// The password of every generated database file.
inline constexpr const char* kBenchPassword = "bench-parol";

// count cards with five entries each (Cyrillic names and values, a few hidden and hyperlink
// entries), multi-line notes on most cards and sections nested up to four levels, parents
// always before their children. Card 1 is a top-level section without subsections, so it
// can be removed.
Cards GenerateCards(int count, std::uint64_t seed = 1);

// Two top-level cards: the first with entryCount entries, the second with one.
Cards GenerateWideCard(int entryCount, std::uint64_t seed = 1);

// The plaintext of karts as a database file holds it: card lines with the two header lines.
std::string PlaintextOf(const Cards& karts);

// Writes karts as a database file enciphered with keys, the way the program saves it.
void WriteDatabaseFile(const std::string& path, const Keys& keys, const Cards& karts);

}  // namespace kelvane::bench

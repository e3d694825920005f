#pragma once

#include <QString>

// How many times text stands, as UTF-16, in the writable memory of this process (heap and
// anonymous mappings; the stack excluded): copies of a secret left behind, live or freed.
int CopiesInMemory(const QString& text);

// Under AddressSanitizer the heap is its own (freed blocks are held in quarantine, not handed
// out again) and its shadow memory is too large to scan: the scan means nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryScanMeaningful = false;
#else
inline constexpr bool kMemoryScanMeaningful = true;
#endif

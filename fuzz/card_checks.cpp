/*
 * Aborts the process when parsed cards break a rule, which a fuzzer records as a crash.
 */
#include "fuzz/card_checks.h"

#include <cstdlib>

#include "store/card_text.h"
#include "store/cards.h"
#include "store/errors.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// For example, 3 lines allow at most 3 cards, and at most 3 entries in each.
bool FitsInLines(const Cards& karts, const Lines& lines) {
    if (karts.size() > lines.size()) {
        return false;
    }
    for (const tkart& card : karts) {
        if (card.entries.size() > lines.size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CheckParseCards(const Lines& lines, bool checkRoundTrip) {
    Cards karts;
    try {
        kelvane::ParseCards(lines, karts);
    } catch (const kelvane::StoreError&) {
        // A refusal may leave cards already parsed in karts, so the limit is checked here too.
        Require(FitsInLines(karts, lines));
        return;
    }
    Require(FitsInLines(karts, lines));
    if (!checkRoundTrip) {
        return;
    }

    Cards again;
    kelvane::ParseCards(kelvane::SerializeCards(karts), again);
    Require(again == karts);
}

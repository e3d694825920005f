#pragma once

#include <exception>

#include "store/cards.h"
#include "store/lines.h"
#include "store/text_digest.h"

// The cards of a database just read, and the digest of their text, taken at once.
namespace kelvane {

struct OpenedCards {
    TextDigest cardText;            // JoinedTextDigest of the lines as given
    std::exception_ptr parseError;  // what ParseCards threw, or null
};

// JoinedTextDigest(dbLines), then ParseCards(std::move(dbLines), karts), with the same
// results: a long list is digested on other threads while its cards are parsed in parts
// (ParseCardsInParts). A parse error
// is returned, karts left as ParseCards leaves it; the digest's DigestError is thrown, no
// cards then read. dbLines is left empty (wiped) whatever the outcome.
OpenedCards ParseCardsDigested(Lines&& dbLines, Cards& karts);

}  // namespace kelvane

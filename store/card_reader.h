#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/cards.h"
#include "store/lines.h"

// The reading of card lines, shared by the parse front to back and the parse in parts.
namespace kelvane::card_reader {

// Reads the card lines front to back from a given line and names the line in every error.
class LineCursor {
public:
    explicit LineCursor(const Lines& lines, std::size_t first = 0) : lines_(lines), next_(first) {}

    LineRef Next();

    // A line ahead of the next one, which RequireRemaining has made sure of.
    LineRef Ahead(std::size_t offset) const { return lines_[next_ + offset]; }

    std::int32_t NextStrict(const char* what);

    // The same error as reading past the end, raised before anything is reserved for a count
    // the remaining lines cannot hold.
    void RequireRemaining(std::uint64_t needed, const char* what) const;

    // Refuses a count below zero, naming the line just read.
    void RequireNotNegative(std::int32_t count, const char* what) const;

    std::string LastLineLabel(const char* what) const;

    // The index of the line Next gives.
    std::size_t Position() const { return next_; }

private:
    const Lines& lines_;
    std::size_t next_ = 0;
};

// Reads the card count line; karts is emptied, then holds as many empty cards.
void ParseCardCount(LineCursor& cursor, Cards& karts);

// Reads one card's block of lines into card.
void ParseCard(LineCursor& cursor, tkart& card);

}  // namespace kelvane::card_reader

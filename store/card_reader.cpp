/*
 * Turns card lines into card records, with one cursor moving forward through a list it does not
 * own. ParseCardCount sizes the card list, then ParseCard is to be called once per card in list
 * order. Each helper consumes exactly its own lines, so the next one starts where the last
 * stopped. Counts are checked against the lines left before memory is taken for them, and a throw
 * leaves the card filled as far as it was read.
 */
#include "store/card_reader.h"

#include <string_view>

#include "store/errors.h"
#include "store/numbers.h"

namespace kelvane::card_reader {
namespace {

// Lines a card block needs at least: name, coordinates, entry count, note count, expanded.
constexpr std::uint64_t kMinCardLines = 5;
constexpr std::uint64_t kEntryLines = 3;

// What each numbered line holds, as errors name it.
constexpr const char* kCardCountLine = "число карточек";
constexpr const char* kCoordinatesLine = "номер и родитель карточки";
constexpr const char* kEntryCountLine = "число полей";
constexpr const char* kAttrLine = "атрибуты поля";
constexpr const char* kNoteCountLine = "число строк заметок";

// A string of exactly the line's size: assigning into an empty string would reserve more.
std::string Text(std::string_view line) {
    return std::string(line);
}

void ParseCoordinates(LineCursor& cursor, tkart& card) {
    const LineRef line = cursor.Next();
    // The first colon splits the line: "7:3" gives id 7 and parent 3. Neither number is checked
    // against the size of the card list here.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        throw ParseError(cursor.LastLineLabel(kCoordinatesLine) + ": нет \":\" в \"" +
                         std::string(line) + "\"");
    }
    if (!TryStrictNumber(line.substr(0, colon), card.id) ||
        !TryStrictNumber(line.substr(colon + 1), card.parent)) {
        throw ConvertError(cursor.LastLineLabel(kCoordinatesLine) + ": не в виде число:число \"" +
                           std::string(line) + "\"");
    }
}

void ParseEntries(LineCursor& cursor, tkart& card) {
    const std::int32_t count = cursor.NextStrict(kEntryCountLine);
    // Comes before the cast to unsigned, where -1 would become a huge number and the error would
    // speak of missing lines instead.
    cursor.RequireNotNegative(count, kEntryCountLine);
    // The note count and the expanded flag follow the entries.
    cursor.RequireRemaining(kEntryLines * static_cast<std::uint64_t>(count) + 2, kEntryCountLine);
    // For 2 entries, 3 * 2 + 2 = 8 lines had to remain, so a count too large for the list throws
    // before this allocates.
    card.entries.resize(static_cast<std::size_t>(count));
    for (tzapkart& entry : card.entries) {
        entry.name = Text(cursor.Next());
        entry.value = Text(cursor.Next());
        // Only the low 8 bits are kept: 258 is stored as 2.
        entry.attr = static_cast<std::uint8_t>(cursor.NextStrict(kAttrLine) & 0xFF);
    }
}

void ParseNotes(LineCursor& cursor, tkart& card) {
    const std::int32_t count = cursor.NextStrict(kNoteCountLine);
    // Unlike the entry count, a negative note count is accepted and means no notes.
    if (count <= 0) {
        return;
    }
    cursor.RequireRemaining(static_cast<std::uint64_t>(count) + 1, kNoteCountLine);
    const auto lines = static_cast<std::size_t>(count);
    std::size_t size = 0;
    // This pass only peeks, so that the buffer is reserved once. Each line adds 2 bytes for its CR
    // LF: "ab" and an empty line need 4 + 2 = 6.
    for (std::size_t i = 0; i < lines; ++i) {
        size += cursor.Ahead(i).size() + 2;
    }
    card.notes.reserve(size);
    for (std::size_t i = 0; i < lines; ++i) {
        card.notes += cursor.Next();
        card.notes += "\r\n";
    }
}

}  // namespace

LineRef LineCursor::Next() {
    // At the end of the list the cursor stays where it is; the message counts lines from 1.
    if (next_ >= lines_.size()) {
        throw ParseError("Список строк базы кончается раньше времени: нет строки " +
                         std::to_string(next_ + 1));
    }
    return lines_[next_++];
}

std::int32_t LineCursor::NextStrict(const char* what) {
    const LineRef line = Next();
    std::int32_t value = 0;
    if (!TryStrictNumber(line, value)) {
        throw ConvertError(LastLineLabel(what) + ": не целое число \"" + std::string(line) + "\"");
    }
    return value;
}

void LineCursor::RequireRemaining(std::uint64_t needed, const char* what) const {
    // Next never moves beyond the size, so this cannot wrap as long as the cursor started within
    // the list.
    const std::uint64_t remaining = lines_.size() - next_;
    if (needed > remaining) {
        throw ParseError("Список строк базы кончается раньше времени: " + LastLineLabel(what) +
                         " требует ещё " + std::to_string(needed) + " строк, а осталось " +
                         std::to_string(remaining));
    }
}

void LineCursor::RequireNotNegative(std::int32_t count, const char* what) const {
    if (count < 0) {
        throw ParseError(LastLineLabel(what) + ": отрицательное число " + std::to_string(count));
    }
}

// next_ counts from 0 and already stands one past the line just read, which makes it that line's
// number counted from 1. Call it before reading any further line.
std::string LineCursor::LastLineLabel(const char* what) const {
    return "строка " + std::to_string(next_) + " (" + what + ")";
}

void ParseCardCount(LineCursor& cursor, Cards& karts) {
    // Emptied first, so a throw below leaves no old cards behind.
    karts.clear();
    std::int32_t count = 0;
    if (!TryStrictNumber(cursor.Next(), count)) {
        count = 0;  // an unreadable card count reads as no cards
    }
    cursor.RequireNotNegative(count, kCardCountLine);
    cursor.RequireRemaining(kMinCardLines * static_cast<std::uint64_t>(count), kCardCountLine);
    karts.resize(static_cast<std::size_t>(count));
}

void ParseCard(LineCursor& cursor, tkart& card) {
    card.name = Text(cursor.Next());
    ParseCoordinates(cursor, card);
    ParseEntries(cursor, card);
    ParseNotes(cursor, card);
    // Anything other than exactly "1" reads as not expanded, without an error.
    card.expanded = cursor.Next() == "1";
}

}  // namespace kelvane::card_reader

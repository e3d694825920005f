#include "store/card_text.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "store/card_reader.h"

namespace kelvane {
namespace {

using card_reader::LineCursor;

// Given the list to give up, the lines of the cards already read are freed whenever a card
// begins.
void ParseAll(LineCursor& cursor, Cards& karts, Lines* giveUp) {
    card_reader::ParseCardCount(cursor, karts);
    for (tkart& card : karts) {
        if (giveUp != nullptr)
            giveUp->ReleaseBefore(cursor.Position());
        card_reader::ParseCard(cursor, card);
    }
}

// Empties the list on every way out of the parse.
class ClearOnExit {
public:
    explicit ClearOnExit(Lines& lines) : lines_(lines) {}
    ~ClearOnExit() { lines_.clear(); }
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;

private:
    Lines& lines_;
};

void AppendNumber(Lines& lines, std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    lines.push_back(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void AppendCoordinates(Lines& lines, const tkart& card) {
    char id[16];
    const auto idSize =
        static_cast<std::size_t>(std::to_chars(id, id + sizeof id, card.id).ptr - id);
    char text[40];
    std::memcpy(text, id, idSize);
    text[idSize] = ':';
    char* end = std::to_chars(text + idSize + 1, text + sizeof text, card.parent).ptr;
    lines.push_back(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// The notes are cut at CR LF, lone CR or lone LF; a break at the very end starts no further
// line.
void AppendNotes(Lines& lines, const std::string& notes) {
    AppendNumber(lines, static_cast<std::int64_t>(CountLines(notes)));
    LineScanner scanner(notes);
    std::string_view line;
    while (scanner.Next(line)) {
        lines.push_back(line);
    }
}

void SerializeCard(const tkart& card, Lines& lines) {
    lines.push_back(card.name);
    AppendCoordinates(lines, card);
    AppendNumber(lines, static_cast<std::int64_t>(card.entries.size()));
    for (const tzapkart& entry : card.entries) {
        lines.push_back(entry.name);
        lines.push_back(entry.value);
        AppendNumber(lines, entry.attr);
    }
    AppendNotes(lines, card.notes);
    lines.push_back(card.expanded ? "1" : "0");
}

}  // namespace

void ParseCards(const Lines& dbLines, Cards& karts) {
    LineCursor cursor(dbLines);
    ParseAll(cursor, karts, nullptr);
}

void ParseCards(Lines&& dbLines, Cards& karts) {
    ClearOnExit clear(dbLines);
    LineCursor cursor(dbLines);
    ParseAll(cursor, karts, &dbLines);
}

Lines SerializeCards(const Cards& karts) {
    Lines lines;
    AppendNumber(lines, static_cast<std::int64_t>(karts.size()));
    for (const tkart& card : karts) {
        SerializeCard(card, lines);
    }
    return lines;
}

}  // namespace kelvane

#include "store/card_text.h"

#include <cstddef>
#include <string>
#include <utility>

#include "store/errors.h"

namespace kelvane {
namespace {

// Lines a card block needs at least: name, coordinates, entry count, note count, expanded.
constexpr std::uint64_t kMinCardLines = 5;
constexpr std::uint64_t kEntryLines = 3;

// Reads the card lines front to back and names the line in every error.
class LineCursor {
public:
    explicit LineCursor(const Lines& lines) : lines_(lines) {}

    const std::string& Next() {
        if (next_ >= lines_.size()) {
            throw ParseError("Список строк базы кончается раньше времени: нет строки " +
                             std::to_string(next_ + 1));
        }
        return lines_[next_++];
    }

    std::int32_t NextStrict(const char* what) {
        const std::string& line = Next();
        try {
            return StrictNumber(line);
        } catch (const ConvertError&) {
            throw ConvertError(LastLineLabel(what) + ": не целое число \"" + line + "\"");
        }
    }

    // The same error as reading past the end, raised before anything is reserved for a count
    // the remaining lines cannot hold.
    void RequireRemaining(std::uint64_t needed, const char* what) const {
        const std::uint64_t remaining = lines_.size() - next_;
        if (needed > remaining) {
            throw ParseError("Список строк базы кончается раньше времени: " + LastLineLabel(what) +
                             " требует ещё " + std::to_string(needed) + " строк, а осталось " +
                             std::to_string(remaining));
        }
    }

    std::string LastLineLabel(const char* what) const {
        return "строка " + std::to_string(next_) + " (" + what + ")";
    }

private:
    const Lines& lines_;
    std::size_t next_ = 0;
};

void ParseCoordinates(LineCursor& cursor, tkart& card) {
    const std::string& line = cursor.Next();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
        throw ParseError(cursor.LastLineLabel("номер и родитель карточки") + ": нет \":\" в \"" +
                         line + "\"");
    }
    try {
        card.id = StrictNumber(line.substr(0, colon));
        card.parent = StrictNumber(line.substr(colon + 1));
    } catch (const ConvertError&) {
        throw ConvertError(cursor.LastLineLabel("номер и родитель карточки") +
                           ": не в виде число:число \"" + line + "\"");
    }
}

void ParseEntries(LineCursor& cursor, tkart& card) {
    const std::int32_t count = cursor.NextStrict("число полей");
    if (count < 0) {
        throw ParseError(cursor.LastLineLabel("число полей") + ": отрицательное число " +
                         std::to_string(count));
    }
    // The note count and the expanded flag follow the entries.
    cursor.RequireRemaining(kEntryLines * static_cast<std::uint64_t>(count) + 2, "число полей");
    card.entries.resize(static_cast<std::size_t>(count));
    for (tzapkart& entry : card.entries) {
        entry.name = cursor.Next();
        entry.value = cursor.Next();
        entry.attr = static_cast<std::uint8_t>(cursor.NextStrict("атрибуты поля") & 0xFF);
    }
}

void ParseNotes(LineCursor& cursor, tkart& card) {
    const std::int32_t count = cursor.NextStrict("число строк заметок");
    if (count <= 0) {
        return;
    }
    cursor.RequireRemaining(static_cast<std::uint64_t>(count) + 1, "число строк заметок");
    for (std::int32_t i = 0; i < count; ++i) {
        card.notes += cursor.Next();
        card.notes += "\r\n";
    }
}

void ParseCard(LineCursor& cursor, tkart& card) {
    card.name = cursor.Next();
    ParseCoordinates(cursor, card);
    ParseEntries(cursor, card);
    ParseNotes(cursor, card);
    card.expanded = cursor.Next() == "1";
}

}  // namespace

void ParseCards(const Lines& dbLines, Cards& karts) {
    karts.clear();
    LineCursor cursor(dbLines);
    const std::int32_t count = LenientNumber(cursor.Next());
    if (count < 0) {
        throw ParseError(cursor.LastLineLabel("число карточек") + ": отрицательное число " +
                         std::to_string(count));
    }
    cursor.RequireRemaining(kMinCardLines * static_cast<std::uint64_t>(count), "число карточек");
    karts.resize(static_cast<std::size_t>(count));
    for (tkart& card : karts) {
        ParseCard(cursor, card);
    }
}

namespace {

void AppendNumber(Lines& lines, std::int64_t value) {
    lines.push_back(std::to_string(value));
}

// Cut at CR LF, lone CR or lone LF; a break at the very end starts no further line.
Lines SplitNotes(const std::string& notes) {
    return SplitLines(notes);
}

void SerializeCard(const tkart& card, Lines& lines) {
    lines.push_back(card.name);
    lines.push_back(std::to_string(card.id) + ":" + std::to_string(card.parent));
    AppendNumber(lines, static_cast<std::int64_t>(card.entries.size()));
    for (const tzapkart& entry : card.entries) {
        lines.push_back(entry.name);
        lines.push_back(entry.value);
        AppendNumber(lines, entry.attr);
    }
    Lines noteLines = SplitNotes(card.notes);
    AppendNumber(lines, static_cast<std::int64_t>(noteLines.size()));
    for (std::string& line : noteLines) {
        lines.push_back(std::move(line));
    }
    lines.push_back(card.expanded ? "1" : "0");
}

}  // namespace

Lines SerializeCards(const Cards& karts) {
    Lines lines;
    AppendNumber(lines, static_cast<std::int64_t>(karts.size()));
    for (const tkart& card : karts) {
        SerializeCard(card, lines);
    }
    return lines;
}

}  // namespace kelvane

#include "store/card_text.h"

#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "store/errors.h"
#include "store/numbers.h"

namespace kelvane {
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

// Reads the card lines front to back and names the line in every error. Given the list to
// give up, it drops the lines of the cards already read whenever a card begins.
class LineCursor {
public:
    // With readersDone, lines are given up only once it is true: others read them until then.
    LineCursor(const Lines& lines, Lines* giveUp, const std::atomic<bool>* readersDone = nullptr)
        : lines_(lines), giveUp_(giveUp), readersDone_(readersDone) {}

    LineRef Next() {
        if (next_ - dropped_ >= lines_.size()) {
            throw ParseError("Список строк базы кончается раньше времени: нет строки " +
                             std::to_string(next_ + 1));
        }
        return lines_[next_++ - dropped_];
    }

    // A line ahead of the next one, which RequireRemaining has made sure of.
    LineRef Ahead(std::size_t offset) const { return lines_[next_ - dropped_ + offset]; }

    std::int32_t NextStrict(const char* what) {
        const LineRef line = Next();
        std::int32_t value = 0;
        if (!TryStrictNumber(line, value)) {
            throw ConvertError(LastLineLabel(what) + ": не целое число \"" + std::string(line) +
                               "\"");
        }
        return value;
    }

    // The same error as reading past the end, raised before anything is reserved for a count
    // the remaining lines cannot hold.
    void RequireRemaining(std::uint64_t needed, const char* what) const {
        const std::uint64_t remaining = lines_.size() - (next_ - dropped_);
        if (needed > remaining) {
            throw ParseError("Список строк базы кончается раньше времени: " + LastLineLabel(what) +
                             " требует ещё " + std::to_string(needed) + " строк, а осталось " +
                             std::to_string(remaining));
        }
    }

    // Refuses a count below zero, naming the line just read.
    void RequireNotNegative(std::int32_t count, const char* what) const {
        if (count < 0) {
            throw ParseError(LastLineLabel(what) + ": отрицательное число " +
                             std::to_string(count));
        }
    }

    std::string LastLineLabel(const char* what) const {
        return "строка " + std::to_string(next_) + " (" + what + ")";
    }

    void GiveUpReadLines() {
        if (giveUp_ != nullptr &&
            (readersDone_ == nullptr || readersDone_->load(std::memory_order_acquire))) {
            giveUp_->DropFront(next_ - dropped_);
            dropped_ = next_;
        }
    }

private:
    const Lines& lines_;
    Lines* giveUp_;
    const std::atomic<bool>* readersDone_;
    std::size_t next_ = 0;     // lines read, counted from the first line of the list
    std::size_t dropped_ = 0;  // lines given up, counted the same way
};

// A string of exactly the line's size: assigning into an empty string would reserve more.
std::string Text(std::string_view line) {
    return std::string(line);
}

void ParseCoordinates(LineCursor& cursor, tkart& card) {
    const LineRef line = cursor.Next();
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
    cursor.RequireNotNegative(count, kEntryCountLine);
    // The note count and the expanded flag follow the entries.
    cursor.RequireRemaining(kEntryLines * static_cast<std::uint64_t>(count) + 2, kEntryCountLine);
    card.entries.resize(static_cast<std::size_t>(count));
    for (tzapkart& entry : card.entries) {
        entry.name = Text(cursor.Next());
        entry.value = Text(cursor.Next());
        entry.attr = static_cast<std::uint8_t>(cursor.NextStrict(kAttrLine) & 0xFF);
    }
}

void ParseNotes(LineCursor& cursor, tkart& card) {
    const std::int32_t count = cursor.NextStrict(kNoteCountLine);
    if (count <= 0) {
        return;
    }
    cursor.RequireRemaining(static_cast<std::uint64_t>(count) + 1, kNoteCountLine);
    const auto lines = static_cast<std::size_t>(count);
    std::size_t size = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        size += cursor.Ahead(i).size() + 2;
    }
    card.notes.reserve(size);
    for (std::size_t i = 0; i < lines; ++i) {
        card.notes += cursor.Next();
        card.notes += "\r\n";
    }
}

void ParseCard(LineCursor& cursor, tkart& card) {
    card.name = Text(cursor.Next());
    ParseCoordinates(cursor, card);
    ParseEntries(cursor, card);
    ParseNotes(cursor, card);
    card.expanded = cursor.Next() == "1";
}

void ParseAll(LineCursor& cursor, Cards& karts) {
    karts.clear();
    std::int32_t count = 0;
    if (!TryStrictNumber(cursor.Next(), count)) {
        count = 0;  // an unreadable card count reads as no cards
    }
    cursor.RequireNotNegative(count, kCardCountLine);
    cursor.RequireRemaining(kMinCardLines * static_cast<std::uint64_t>(count), kCardCountLine);
    karts.resize(static_cast<std::size_t>(count));
    for (tkart& card : karts) {
        cursor.GiveUpReadLines();
        ParseCard(cursor, card);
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
    LineCursor cursor(dbLines, nullptr);
    ParseAll(cursor, karts);
}

void ParseCards(Lines&& dbLines, Cards& karts) {
    ClearOnExit clear(dbLines);
    LineCursor cursor(dbLines, &dbLines);
    ParseAll(cursor, karts);
}

void ParseCardsGivingUp(Lines& dbLines, Cards& karts, const std::atomic<bool>& readersDone) {
    LineCursor cursor(dbLines, &dbLines, &readersDone);
    ParseAll(cursor, karts);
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

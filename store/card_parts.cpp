#include "store/card_parts.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "store/card_reader.h"
#include "store/freed_memory.h"
#include "store/numbers.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

// Below this many lines the parse is one part: the other parts' cards take fresh memory
// beside the lines, and the open's peak would come too near four times the text.
constexpr std::size_t kLinesForParts = std::size_t{3} << 19;
constexpr std::size_t kMaxParts = 8;
// The first part's share of the lines, in thirds. It is read where the lines are given up
// and their memory taken again for its cards; the others' cards take fresh memory, which
// costs them about twice as long a card.
constexpr std::size_t kFirstPartThirds = 1;
// How far past a part's planned start its first card is looked for.
constexpr std::size_t kStartSearchLines = 4096;

struct PartStart {
    std::size_t line = 0;  // the card's name line
    std::size_t card = 0;  // the card's position in karts
};

struct PartOutcome {
    std::size_t endLine = 0;  // the line after the part's last card
    std::exception_ptr error;
};

// The id of a coordinates line, "id:parent".
std::optional<std::int32_t> CoordinatesId(std::string_view line) {
    const std::size_t colon = line.find(':');
    std::int32_t id = 0;
    std::int32_t parent = 0;
    if (colon == std::string_view::npos || !TryStrictNumber(line.substr(0, colon), id) ||
        !TryStrictNumber(line.substr(colon + 1), parent))
        return std::nullopt;
    return id;
}

// The line after the card block that begins at first, judged by its counts alone.
std::optional<std::size_t> CardBlockEnd(const Lines& lines, std::size_t first) {
    std::size_t at = first + 2;  // past the name and the coordinates
    std::int32_t entries = 0;
    if (at >= lines.size() || !TryStrictNumber(lines[at], entries) || entries < 0)
        return std::nullopt;
    at += 1 + 3 * static_cast<std::size_t>(entries);
    std::int32_t notes = 0;
    if (at >= lines.size() || !TryStrictNumber(lines[at], notes))
        return std::nullopt;
    at += 1 + static_cast<std::size_t>(std::max(notes, 0));
    if (at >= lines.size())
        return std::nullopt;
    return at + 1;  // past the expanded flag
}

// The first card block at or after line from that looks like the card its id names: its
// coordinates, its counts and the next card's id agree. Cards up to after are taken already.
std::optional<PartStart> FindCardStart(const Lines& lines, std::size_t from, std::size_t after,
                                       std::size_t count) {
    const std::size_t last = std::min(lines.size(), from + kStartSearchLines);
    for (std::size_t line = from; line + 1 < last; ++line) {
        const std::optional<std::int32_t> id = CoordinatesId(lines[line + 1]);
        if (!id || *id < 1 || static_cast<std::size_t>(*id) - 1 <= after ||
            static_cast<std::size_t>(*id) > count)
            continue;
        const auto card = static_cast<std::size_t>(*id) - 1;
        const std::optional<std::size_t> end = CardBlockEnd(lines, line);
        if (!end)
            continue;
        if (card + 1 == count ||
            (*end + 1 < lines.size() && CoordinatesId(lines[*end + 1]) == *id + 1))
            return PartStart{line, card};
    }
    return std::nullopt;
}

// Part 0 starts at firstLine with the first card and takes its share of the lines; every
// other one starts as near an equal share of the rest as a card block allows.
std::vector<PartStart> PlanParts(const Lines& lines, std::size_t firstLine, std::size_t count,
                                 std::size_t parts) {
    std::vector<PartStart> starts = {{firstLine, 0}};
    if (count == 0 || parts < 2)
        return starts;
    const std::size_t span = lines.size() - firstLine;
    const std::size_t first = span * kFirstPartThirds / 3;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t planned = firstLine + first + (span - first) * (part - 1) / (parts - 1);
        const std::size_t from = std::max(planned, starts.back().line + 1);
        if (const std::optional<PartStart> start =
                FindCardStart(lines, from, starts.back().card, count))
            starts.push_back(*start);
    }
    return starts;
}

std::size_t EndCardOf(const Cards& karts, const std::vector<PartStart>& starts, std::size_t part) {
    return part + 1 < starts.size() ? starts[part + 1].card : karts.size();
}

void ParsePart(const Lines& lines, Cards& karts, const PartStart& start, std::size_t endCard,
               PartOutcome& outcome) {
    try {
        card_reader::LineCursor cursor(lines, start.line);
        for (std::size_t card = start.card; card < endCard; ++card)
            card_reader::ParseCard(cursor, karts[card]);
        outcome.endLine = cursor.Position();
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

// Part 0, which gives up the lines it has read once readersDone is true, those of the next
// part's planned start and after excepted.
void ParseFirstPart(Lines& lines, Cards& karts, const std::vector<PartStart>& starts,
                    const std::atomic<bool>& readersDone, PartOutcome& outcome) {
    const std::size_t endCard = EndCardOf(karts, starts, 0);
    const std::size_t keptFrom = starts.size() > 1 ? starts[1].line : lines.size();
    try {
        card_reader::LineCursor cursor(lines, starts[0].line);
        for (std::size_t card = 0; card < endCard; ++card) {
            if (readersDone.load(std::memory_order_acquire))
                lines.ReleaseBefore(std::min(cursor.Position(), keptFrom));
            card_reader::ParseCard(cursor, karts[card]);
        }
        outcome.endLine = cursor.Position();
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

void ParseParts(Lines& lines, Cards& karts, const std::vector<PartStart>& starts,
                const std::atomic<bool>& readersDone, std::vector<PartOutcome>& outcomes) {
    auto parse = [&](std::size_t part) {
        ParsePart(lines, karts, starts[part], EndCardOf(karts, starts, part), outcomes[part]);
    };
    std::vector<std::jthread> threads;
    threads.reserve(starts.size());
    std::size_t threaded = 1;
    try {
        for (; threaded < starts.size(); ++threaded) {
            threads.emplace_back([&parse, threaded] {
                parse(threaded);
                OverwriteStackBelow();  // the parse's frames held card text
            });
        }
    } catch (const std::system_error&) {
        // Parts without a thread of their own are parsed on this one.
    }
    ParseFirstPart(lines, karts, starts, readersDone, outcomes[0]);
    for (std::size_t part = threaded; part < starts.size(); ++part)
        parse(part);
}

// The cards from the first one on back to empty ones, as a parse front to back leaves the
// cards it has not reached.
void ResetFrom(Cards& karts, std::size_t first) {
    for (std::size_t card = first; card < karts.size(); ++card) {
        Wipe(karts[card]);
        karts[card] = tkart{};
    }
}

// The parts in order, each one's start made sure of by the one before it: the first error
// among them is the parse's, and where a part did not end on the next one's start, the cards
// from there on are parsed again front to back.
void SettleParts(const Lines& lines, Cards& karts, const std::vector<PartStart>& starts,
                 const std::vector<PartOutcome>& outcomes) {
    for (std::size_t part = 0; part < starts.size(); ++part) {
        const std::size_t endCard = EndCardOf(karts, starts, part);
        if (outcomes[part].error) {
            ResetFrom(karts, endCard);
            std::rethrow_exception(outcomes[part].error);
        }
        if (part + 1 == starts.size() || outcomes[part].endLine == starts[part + 1].line)
            continue;
        ResetFrom(karts, endCard);
        card_reader::LineCursor cursor(lines, outcomes[part].endLine);
        for (std::size_t card = endCard; card < karts.size(); ++card)
            card_reader::ParseCard(cursor, karts[card]);
        return;
    }
}

}  // namespace

std::size_t CardPartsFor(std::size_t lineCount) {
    if (lineCount < kLinesForParts)
        return 1;
    return std::min<std::size_t>(kMaxParts, std::max(1U, std::thread::hardware_concurrency()));
}

void ParseCardsInParts(Lines& dbLines, Cards& karts, std::size_t parts,
                       const std::atomic<bool>& readersDone) {
    card_reader::LineCursor cursor(dbLines);
    card_reader::ParseCardCount(cursor, karts);
    const std::vector<PartStart> starts =
        PlanParts(dbLines, cursor.Position(), karts.size(), parts);
    std::vector<PartOutcome> outcomes(starts.size());
    ParseParts(dbLines, karts, starts, readersDone, outcomes);
    SettleParts(dbLines, karts, starts, outcomes);
}

}  // namespace kelvane

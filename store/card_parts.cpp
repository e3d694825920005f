#include "store/card_parts.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "store/card_reader.h"
#include "store/card_text.h"
#include "store/freed_memory.h"
#include "store/numbers.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

// A part smaller than this costs more in its thread than it saves.
constexpr std::size_t kLinesPerPart = 65536;
constexpr std::size_t kMaxParts = 8;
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

// Part 0 starts at firstLine with the first card; every other one as near its share of the
// lines as a card block allows.
std::vector<PartStart> PlanParts(const Lines& lines, std::size_t firstLine, std::size_t count,
                                 std::size_t parts) {
    std::vector<PartStart> starts = {{firstLine, 0}};
    if (count == 0)
        return starts;
    const std::size_t span = lines.size() - firstLine;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t from = std::max(firstLine + span * part / parts, starts.back().line + 1);
        if (const std::optional<PartStart> start =
                FindCardStart(lines, from, starts.back().card, count))
            starts.push_back(*start);
    }
    return starts;
}

void ParsePart(const Lines& lines, Cards& karts, const PartStart& start, std::size_t endCard,
               PartOutcome& outcome) {
    try {
        card_reader::LineCursor cursor(lines, nullptr, start.line);
        for (std::size_t card = start.card; card < endCard; ++card)
            card_reader::ParseCard(cursor, karts[card]);
        outcome.endLine = cursor.Position();
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

// Every part parsed, and each ended where the next one began.
bool PartsFit(const std::vector<PartStart>& starts, const std::vector<PartOutcome>& outcomes) {
    for (std::size_t part = 0; part < starts.size(); ++part) {
        if (outcomes[part].error)
            return false;
        if (part + 1 < starts.size() && outcomes[part].endLine != starts[part + 1].line)
            return false;
    }
    return true;
}

void ParseParts(const Lines& lines, Cards& karts, const std::vector<PartStart>& starts,
                std::vector<PartOutcome>& outcomes) {
    auto parse = [&](std::size_t part) {
        const std::size_t endCard = part + 1 < starts.size() ? starts[part + 1].card : karts.size();
        ParsePart(lines, karts, starts[part], endCard, outcomes[part]);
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
    parse(0);
    for (std::size_t part = threaded; part < starts.size(); ++part)
        parse(part);
}

}  // namespace

std::size_t CardPartsFor(std::size_t lineCount) {
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    return std::clamp(lineCount / kLinesPerPart, std::size_t{1}, std::min(kMaxParts, cores));
}

void ParseCardsInParts(const Lines& dbLines, Cards& karts, std::size_t parts) {
    card_reader::LineCursor cursor(dbLines);
    card_reader::ParseCardCount(cursor, karts);
    const std::vector<PartStart> starts =
        PlanParts(dbLines, cursor.Position(), karts.size(), parts);
    std::vector<PartOutcome> outcomes(starts.size());
    ParseParts(dbLines, karts, starts, outcomes);
    if (PartsFit(starts, outcomes))
        return;
    Wipe(karts);
    ParseCards(dbLines, karts);
}

}  // namespace kelvane

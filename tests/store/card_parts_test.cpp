#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "store/card_parts.h"
#include "store/card_text.h"
#include "store/lines.h"
#include "tests/store/parse_outcome.h"

namespace {

// 600 cards of 0 to 4 entries and 0 to 3 note lines, with times and ratios among the values.
Cards SoundCards() {
    Cards karts;
    for (std::size_t i = 0; i < 600; ++i) {
        tkart card;
        card.id = static_cast<std::int32_t>(i + 1);
        card.parent = static_cast<std::int32_t>(i / 4);
        card.name = "раздел " + std::to_string(i);
        for (std::size_t e = 0; e < i % 5; ++e)
            card.entries.push_back({"поле", std::to_string(i + 1) + ":" + std::to_string(e),
                                    static_cast<std::uint8_t>(e % 4)});
        for (std::size_t n = 0; n < i % 4; ++n)
            card.notes += "строка " + std::to_string(n) + "\r\n";
        card.expanded = i % 2 == 0;
        karts.push_back(card);
    }
    return karts;
}

// In every case and however many parts, whether or not the first part gives up its lines, the
// parse in parts gives what the parse front to back gives: the same cards, the same error
// naming the same line.
TEST(ParseCardsInParts, GivesWhatTheParseFrontToBackGives) {
    const Cards sound = SoundCards();
    const Lines lines = kelvane::SerializeCards(sound);
    const std::size_t middle = lines.size() / 2;
    std::size_t lastName = lines.size() - 1;
    while (!lines[lastName].starts_with("раздел "))
        --lastName;

    // Ids that are not positions: every part's guess at its first card is wrong.
    Cards shifted = sound;
    for (tkart& card : shifted)
        card.id += 7;
    // Notes that read like a card block and the coordinates after it, at every tenth card.
    Cards lookalikes = sound;
    for (std::size_t i = 0; i < lookalikes.size(); i += 10) {
        const std::string next = std::to_string(i + 40);
        lookalikes[i].notes +=
            "имя\r\n" + next + ":0\r\n0\r\n0\r\n1\r\nимя\r\n" + std::to_string(i + 41) + ":0\r\n";
    }
    const std::vector<std::pair<const char*, Lines>> cases = {
        {"sound", lines},
        {"ids that are not positions", kelvane::SerializeCards(shifted)},
        {"card blocks inside notes", kelvane::SerializeCards(lookalikes)},
        {"card blocks inside notes, then a damage",
         [&] {
             const Lines lookalikeLines = kelvane::SerializeCards(lookalikes);
             return Replaced(lookalikeLines, lookalikeLines.size() - 5, "x");
         }()},
        {"a bad entry count in the first card", Replaced(lines, 3, "x")},
        {"a bad attribute in the middle", Replaced(lines, middle | 1, "не число")},
        {"a bad note count in the last card", Replaced(lines, lastName + 3, "x")},
        {"two damages, the first one reported",
         Replaced(Replaced(lines, lines.size() - 3, "x"), middle, "x")},
        {"the list ends inside the last card", Lines(lines.begin(), lines.end() - 1)},
        {"fewer cards counted than there are", Replaced(lines, 0, "300")},
        {"more cards counted than there are", Replaced(lines, 0, "601")},
        {"an unreadable card count", Replaced(lines, 0, "много")},
        {"lines after the last card",
         [&] {
             Lines longer = lines;
             longer.push_back("лишняя");
             longer.push_back("1:0");
             return longer;
         }()},
    };
    for (const auto& [name, given] : cases) {
        const ParseOutcome expected =
            Parsed([&](Cards& karts) { kelvane::ParseCards(given, karts); });
        for (const std::size_t parts : {1, 2, 3, 8, 40}) {
            for (const bool givenUp : {false, true}) {
                const std::atomic<bool> readersDone{givenUp};
                Lines read = given;
                const ParseOutcome inParts = Parsed([&](Cards& karts) {
                    kelvane::ParseCardsInParts(read, karts, parts, readersDone);
                });
                EXPECT_EQ(inParts, expected)
                    << name << ", " << parts << " parts" << (givenUp ? ", lines given up" : "");
            }
        }
    }
}

TEST(ParseCardsInParts, OnePartForAShortListAndNoMoreThanTheCores) {
    EXPECT_EQ(kelvane::CardPartsFor(0), 1U);
    EXPECT_EQ(kelvane::CardPartsFor(1'000'000), 1U);
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    EXPECT_EQ(kelvane::CardPartsFor(2'000'000), std::min<std::size_t>(8, cores));
}

}  // namespace

// The search index of the find bar, without a window: case folding over Unicode (lengths that
// change), positions that go round the ends, and bytes that are not UTF-8.
#include "mainwindow/card_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Tests case-blind text search over cards at two levels. A table of byte strings first checks the
// folding function alone, then a fixture builds an index over five cards and one empty node, and a
// second table asks it for the next or previous match from a given position. The last test edits a
// card in place, refreshes the index and then clears it. Answers are positions in the pointer list
// handed to the index, not indexes into the fixture's cards.
struct FoldCase {
    const char* name;
    // A byte followed by a hex digit has to be in octal: "\x80B" would be read as one escape, so
    // the lone continuation byte is written "A\200B".
    std::string bytes;
    std::string folded;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter, not a
// dump of its bytes.
void PrintTo(const FoldCase& fold, std::ostream* out) {
    *out << fold.name;
}

// U+212A KELVIN SIGN and U+2126 OHM SIGN grow shorter, U+023A longer; U+1E9E becomes "ß".
const FoldCase kFoldings[] = {
    {"Cyrillic and Latin", "Пароль PIN", "пароль pin"},
    {"Cyrillic and Greek", "ЁЖИК ΣΟΦΙΑ", "ёжик σοφια"},
    {"Kelvin sign, three bytes to one", "\xE2\x84\xAA", "k"},
    {"ohm sign, three bytes to two", "\xE2\x84\xA6", "\xCF\x89"},
    {"capital sharp s, three bytes to two", "\xE1\xBA\x9E", "\xC3\x9F"},
    {"A with stroke, two bytes to three", "\xC8\xBA", "\xE2\xB1\xA5"},
    {"four-byte letter", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret capital long I
    {"lone continuation byte", "A\200B", "a\200b"},
    {"lead byte at the end", "A\xD0", "a\xD0"},
    {"truncated three-byte form", "\xE2\x84Z", "\xE2\x84z"},
    {"overlong form", "\xC0\xAF\xE0\x80\xAF", "\xC0\xAF\xE0\x80\xAF"},
    {"surrogate", "\xED\xA0\x80Q", "\xED\xA0\x80q"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
    {"bytes that are never UTF-8", "\xFE\xFF", "\xFE\xFF"},
};

class FoldedTest : public ::testing::TestWithParam<FoldCase> {};

// Whole strings are compared, so a byte dropped or replaced fails the test as surely as a wrong
// letter: "A\xD0" must keep its cut-off lead byte while the A before it still folds.
TEST_P(FoldedTest, FoldsValidCodePointsAndKeepsOtherBytes) {
    EXPECT_EQ(card_search::Folded(GetParam().bytes), GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(Texts, FoldedTest, ::testing::ValuesIn(kFoldings));

tkart Card(std::string name, std::string value = {}, std::string notes = {}) {
    tkart card;
    card.name = std::move(name);
    // Each card gets the same label, so a search case for that word could not tell the cards
    // apart.
    card.entries.push_back({"Поле", std::move(value), 0});
    card.notes = std::move(notes);
    return card;
}

// Positions 0 to 5; 1 stands for a node without a card.
class CardSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        karts = {
            Card("\xE2\x84\xAA\xE2\x84\xAA\xE2\x84\xAA", "Ω-мера"),  // "kkk", shorter folded
            Card("Почта", "Логин", "Пароль от ЯЩИКА"),
            Card("\xC8\xBA\xC8\xBA", "ящик"),  // longer folded
            Card("Банк", "\xFF\xFEключ"),
            Card("Straße", "ящик"),
        };
        // The null at 1 shifts what follows: karts[0] is position 0, but karts[3] is position 4. A
        // new card here changes the expected positions below.
        std::vector<const tkart*> cards = {&karts[0], nullptr,   &karts[1],
                                           &karts[2], &karts[3], &karts[4]};
        index.Build(cards);
    }

    Cards karts;
    card_search::Index index;
};

struct SearchCase {
    const char* name;
    std::string text;
    bool forward;
    // Goes up to 6 here, one past the last position, which a search must accept.
    std::size_t from;  // Next: at or after; Previous: before
    std::optional<std::size_t> found;
};

void PrintTo(const SearchCase& search, std::ostream* out) {
    *out << search.name;
}

// "ящик" is in the cards at 2, 3 and 5. Forward from 4 gives 5 and from 6 wraps to 2; backward
// from 5 gives 3 and from 2 wraps to 5.
const SearchCase kSearches[] = {
    {"after a text that folds shorter", "почта", true, 0, 2},
    {"after a text that folds longer", "банк", true, 0, 4},
    {"inside a text that folds shorter", "KK", true, 0, 0},
    {"the Kelvin sign finds k, round the end", "\xE2\x84\xAA", true, 1, 0},
    {"any case in the notes", "ящика", true, 0, 2},
    {"the next from a match", "ящик", true, 3, 3},
    {"the next after the last wraps to the first", "ящик", true, 6, 2},
    {"the next after the one before the last", "ящик", true, 4, 5},
    {"from past the last match wraps round", "банк", true, 5, 4},
    {"the previous before a match", "ящик", false, 5, 3},
    {"the previous before the first wraps to the last", "ящик", false, 2, 5},
    {"the previous from the end", "ящик", false, 6, 5},
    {"the previous of the only match is itself", "почта", false, 2, 2},
    {"capital sharp s finds ß", "STRA\341\272\236E", true, 0, 5},
    {"a with stroke folded longer", "\xE2\xB1\xA5", true, 0, 3},
    {"a byte that is not UTF-8 matches itself", "\xFE", true, 0, 4},
    {"invalid bytes then letters", "\xFF\xFEКЛЮЧ", true, 0, 4},
    {"no card holds it", "нигде", true, 0, std::nullopt},
    {"an empty text", "", true, 0, std::nullopt},
    {"a text with a line break", "Логин\nПароль", true, 0, std::nullopt},
    {"no match runs from one text into the next", "почталогин", true, 0, std::nullopt},
};

// The parameter comes in through a second base, so CardSearchTest itself stays usable with TEST_F.
class CardSearchCases : public CardSearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(CardSearchCases, FindsThePositionRoundTheEnds) {
    const SearchCase& search = GetParam();
    // The empty node counts too: five cards and one null make 6.
    ASSERT_EQ(index.Size(), 6u);
    const std::optional<std::size_t> found = search.forward
                                                 ? index.Next(search.text, search.from)
                                                 : index.Previous(search.text, search.from);
    EXPECT_EQ(found, search.found);
}

INSTANTIATE_TEST_SUITE_P(Searches, CardSearchCases, ::testing::ValuesIn(kSearches));

// A card edited after the build is found by its new text once refreshed, and no longer by its
// old one; a cleared index finds nothing.
TEST_F(CardSearchTest, RefreshFoldsTheEditedCardsAgain) {
    karts[3].name = "ЛОМБАРД";
    // Same order and same null as in SetUp, so the renamed card is still expected at 4.
    std::vector<const tkart*> cards = {&karts[0], nullptr,   &karts[1],
                                       &karts[2], &karts[3], &karts[4]};
    index.Refresh(cards);
    EXPECT_EQ(index.Next("ломбард", 0), 4u);
    EXPECT_EQ(index.Next("банк", 0), std::nullopt);
    // A card that was not edited must still be found where it was.
    EXPECT_EQ(index.Next("почта", 0), 2u);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Next("почта", 0), std::nullopt);
}

}  // namespace

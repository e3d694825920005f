/*
 * Checks the rule that ties cards together: a card's id is its position counted from 1, and a
 * parent is such an id, with 0 for the top level. Lookup goes by position, appending gives the
 * next position as the id, and removal must renumber both the ids and the parents that pointed
 * past the gap. Expected arrays are written as short rows, which MakeCards expands to full cards
 * and RowsOf reduces again for comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store/cards.h"

namespace {

// The defaulted comparison lets whole vectors of rows be compared in one expectation.
struct CardRow {
    std::int32_t id;
    std::string name;
    std::int32_t parent;
    bool operator==(const CardRow&) const = default;
};

// Entries and notes are built from the name, and the flag from the id, so a card that ends up with
// another card's contents after a move can be noticed. Ids are taken as given, even where they do
// not match the position.
Cards MakeCards(const std::vector<CardRow>& rows) {
    Cards karts;
    for (const CardRow& row : rows) {
        tkart card;
        card.id = row.id;
        card.name = row.name;
        card.parent = row.parent;
        card.entries = {{row.name + "-field", row.name + "-value", 7}};
        card.notes = row.name + " notes\r\n";
        card.expanded = row.id % 2 == 0;
        karts.push_back(card);
    }
    return karts;
}

std::vector<CardRow> RowsOf(const Cards& karts) {
    std::vector<CardRow> rows;
    for (const tkart& card : karts) {
        rows.push_back({card.id, card.name, card.parent});
    }
    return rows;
}

// An id is a position counted from 1; a file written elsewhere may hold any number as a
// node's data value, and only a position inside the array finds a card.
TEST(CardById, FindsTheCardAtPositionIdMinusOneOrNone) {
    Cards karts = MakeCards({{1, "A", 0}, {2, "B", 1}, {7, "C", 0}});
    const Cards& constKarts = karts;
    // Id 3 finds "C" although that card stores 7, and id 7 finds nothing because there are three
    // cards. INT32_MIN is included because subtracting 1 from it overflows a 32-bit integer.
    for (const auto& [id, name] : std::vector<std::pair<std::int32_t, std::string>>{
             {1, "A"}, {2, "B"}, {3, "C"}, {7, ""}, {0, ""}, {-1, ""}, {4, ""}, {INT32_MIN, ""}}) {
        SCOPED_TRACE(id);
        tkart* card = kelvane::CardById(karts, id);
        EXPECT_EQ(kelvane::CardById(constKarts, id), card);
        if (name.empty()) {
            EXPECT_EQ(card, nullptr);
        } else {
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->name, name);
        }
    }
}

TEST(AppendCard, FirstCardIsNamedNewWithOneEmptyEntry) {
    Cards karts;
    EXPECT_EQ(kelvane::AppendCard(karts, 0), 1);
    ASSERT_EQ(karts.size(), 1u);
    EXPECT_EQ(karts[0].id, 1);
    EXPECT_EQ(karts[0].parent, 0);
    EXPECT_EQ(karts[0].name, "Новый");
    EXPECT_EQ(karts[0].entries, std::vector<tzapkart>(1));
    EXPECT_EQ(karts[0].notes, "");
    EXPECT_FALSE(karts[0].expanded);
}

TEST(AppendCard, TakesTheGivenParentAndTheNextId) {
    Cards karts = MakeCards({{1, "A", 0}, {2, "B", 0}, {3, "C", 2}});
    // The returned id equals the new array size: three cards become four, then five. The existing
    // cards stay as they were.
    EXPECT_EQ(kelvane::AppendCard(karts, 2), 4);
    EXPECT_EQ(kelvane::AppendCard(karts, 3), 5);
    EXPECT_EQ(RowsOf(karts),
              (std::vector<CardRow>{
                  {1, "A", 0}, {2, "B", 0}, {3, "C", 2}, {4, "Новый", 2}, {5, "Новый", 3}}));
}

struct RemoveCase {
    const char* label;
    std::vector<CardRow> before;
    std::int32_t removed;
    std::vector<CardRow> after;
};

class RemoveCardTest : public testing::TestWithParam<RemoveCase> {};

// In MiddleTopLevel, removing id 2 turns C from 3 into 2 and D from 4 into 3. D's parent 3 becomes
// 2 so that it still means C, while C's parent 1 lies below the gap and stays.
TEST_P(RemoveCardTest, LaterCardsMoveUpAndReferencesAboveTheIdDropByOne) {
    const RemoveCase& c = GetParam();
    const Cards before = MakeCards(c.before);
    Cards karts = before;
    kelvane::RemoveCard(karts, c.removed);
    EXPECT_EQ(RowsOf(karts), c.after);
    // Every card that stays keeps its entries, notes and expanded flag.
    for (const tkart& card : karts) {
        // Matched by name because ids change on removal, so the names within a case must be
        // unique.
        const auto original = std::find_if(before.begin(), before.end(),
                                           [&](const tkart& b) { return b.name == card.name; });
        ASSERT_NE(original, before.end());
        EXPECT_EQ(card.entries, original->entries);
        EXPECT_EQ(card.notes, original->notes);
        EXPECT_EQ(card.expanded, original->expanded);
    }
}

// The labels become test names, so they must be unique and free of spaces. In each case the
// removed id is no other card's parent, so these cases do not settle what happens to children of a
// removed card.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveCardTest,
    testing::Values(RemoveCase{"MiddleTopLevel",
                               {{1, "A", 0}, {2, "B", 0}, {3, "C", 1}, {4, "D", 3}},
                               2,
                               {{1, "A", 0}, {2, "C", 1}, {3, "D", 2}}},
                    RemoveCase{"ParentBelowTheRemovedIdStays",
                               {{1, "A", 0}, {2, "B", 1}, {3, "C", 0}, {4, "D", 3}, {5, "E", 2}},
                               4,
                               {{1, "A", 0}, {2, "B", 1}, {3, "C", 0}, {4, "E", 2}}},
                    RemoveCase{"LastCardOnlyShortens",
                               {{1, "A", 0}, {2, "B", 1}, {3, "C", 2}},
                               3,
                               {{1, "A", 0}, {2, "B", 1}}},
                    RemoveCase{"FirstCardOfADeepChain",
                               {{1, "A", 0}, {2, "B", 0}, {3, "C", 2}, {4, "D", 3}, {5, "E", 4}},
                               1,
                               {{1, "B", 0}, {2, "C", 1}, {3, "D", 2}, {4, "E", 3}}},
                    RemoveCase{"OnlyCard", {{1, "A", 0}}, 1, {}},
                    RemoveCase{"IdOutsideTheArrayChangesNothing",
                               {{1, "A", 0}, {2, "B", 1}},
                               3,
                               {{1, "A", 0}, {2, "B", 1}}}),
    [](const testing::TestParamInfo<RemoveCase>& param) { return param.param.label; });

// Many siblings under one parent after the removed card: each parent drops exactly once.
TEST(RemoveCard, ManyChildrenOfOneLaterParent) {
    // B starts as id 2 and becomes id 1, so the parent of its 1000 children must go from 2 to 1.
    // Lowering it once per sibling, or twice for one card, would give a different number.
    Cards karts = MakeCards({{1, "A", 0}, {2, "B", 0}});
    for (int i = 0; i < 1000; ++i) {
        kelvane::AppendCard(karts, 2);
    }
    kelvane::RemoveCard(karts, 1);
    ASSERT_EQ(karts.size(), 1001u);
    for (std::size_t i = 0; i < karts.size(); ++i) {
        EXPECT_EQ(karts[i].id, static_cast<std::int32_t>(i + 1));
        // Index 0 is B itself, which stays at the top level.
        EXPECT_EQ(karts[i].parent, i == 0 ? 0 : 1);
    }
}

}  // namespace

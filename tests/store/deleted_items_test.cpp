/*
 * Undoes deletions of sections and entries and compares the cards with what they were before. The
 * helpers first tell a DeletedItems what is about to go and then change the card list; RestoreLast
 * puts the newest recorded item back into the list passed to it. The record names places by
 * number, so it fits only a list that has gone through the same steps in the same order. Section
 * ids and entry rows both count from 1, one above the index in their vectors.
 */
#include "store/deleted_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kelvane::DeletedItems;

// (1, A, 0), (2, B, 1), (3, C, 0), (4, D, 3), (5, E, 2): subsections before and after,
// entries with every flag, notes, an expanded section.
Cards Sample() {
    // The parent stands before the id here: {2, 5, "E", ...} is section 5 under section 2. E comes
    // after C and D although it belongs to B, so removing D or C changes the id of a card in
    // another branch.
    return {{0, 1, "A", {{"a1", "x", 0}, {"a2", "y", 1}, {"a3", "z", 7}}, "notes A\r\n", true},
            {1, 2, "B", {{"b1", "secret", 3}}, "", true},
            {0, 3, "C", {{"c1", "", 2}}, "c\r\n", false},
            {3, 4, "D", {}, "", false},
            {2, 5, "E", {{"e1", "1", 0}, {"e2", "2", 0}}, "e\r\n", false}};
}

void DeleteSection(Cards& karts, DeletedItems& deleted, std::int32_t id) {
    // The card is handed over before RemoveCard, while index id - 1 still holds it; afterwards
    // that index holds the next card or lies past the end.
    deleted.SectionDeleted(id, karts[static_cast<std::size_t>(id) - 1]);
    kelvane::RemoveCard(karts, id);
}

// As the card pane deletes: the only entry is emptied instead.
void DeleteEntry(Cards& karts, DeletedItems& deleted, std::int32_t id, int row) {
    std::vector<tzapkart>& entries = karts[static_cast<std::size_t>(id) - 1].entries;
    // Settled before anything changes, because the two kinds are undone differently: an erased row
    // is inserted again, an emptied one is filled again.
    const bool emptied = entries.size() == 1;
    deleted.EntryDeleted(id, row, entries[static_cast<std::size_t>(row) - 1], emptied);
    if (emptied) {
        // Only the texts go. The flags stay, so deleting b1 leaves a blank entry that still
        // carries 3.
        entries[0].name.clear();
        entries[0].value.clear();
    } else {
        entries.erase(entries.begin() + (row - 1));
    }
}

// Any run of deletions taken back newest first gives the cards as they were, step by step.
TEST(DeletedItems, DeletionsTakenBackNewestFirstRestoreEveryStep) {
    struct Case {
        const char* what;
        std::vector<std::function<void(Cards&, DeletedItems&)>> steps;
    };
    // Ids and rows are those valid when the step runs, not those of Sample(). In "every section",
    // once D (4) and C (3) are gone, E has become card 3, hence the second 3. In "entries", row 2
    // of A is a2 first and then a3, which has moved up.
    const Case cases[] = {
        {"a leaf section in the middle",
         {[](Cards& k, DeletedItems& d) { DeleteSection(k, d, 4); }}},
        {"a first-level section with later children of others",
         {[](Cards& k, DeletedItems& d) { DeleteSection(k, d, 5); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 2); }}},
        {"every section, leaves first",
         {[](Cards& k, DeletedItems& d) { DeleteSection(k, d, 4); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 3); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 3); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 2); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 1); }}},
        {"entries, then their section",
         {[](Cards& k, DeletedItems& d) { DeleteEntry(k, d, 1, 2); },
          [](Cards& k, DeletedItems& d) { DeleteEntry(k, d, 1, 2); },
          [](Cards& k, DeletedItems& d) { DeleteEntry(k, d, 2, 1); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 5); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 2); }}},
        {"an only entry emptied, then a child of its section, then the section",
         {[](Cards& k, DeletedItems& d) { DeleteEntry(k, d, 2, 1); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 5); },
          [](Cards& k, DeletedItems& d) { DeleteSection(k, d, 2); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cards karts = Sample();
        DeletedItems deleted;
        std::vector<Cards> before;
        for (const auto& step : c.steps) {
            // Taken before the step, so the last snapshot is what the next RestoreLast must bring
            // back.
            before.push_back(karts);
            step(karts, deleted);
        }
        while (!before.empty()) {
            ASSERT_TRUE(deleted.RestoreLast(karts).has_value());
            EXPECT_EQ(karts, before.back());
            before.pop_back();
        }
        EXPECT_TRUE(deleted.Empty());
        EXPECT_FALSE(deleted.RestoreLast(karts).has_value());
        EXPECT_EQ(karts, Sample());
    }
}

TEST(DeletedItems, RestoreTellsTheCardAndRow) {
    Cards karts = Sample();
    DeletedItems deleted;
    DeleteEntry(karts, deleted, 5, 2);
    // While D is away E is card 4. D has to return first, which makes E card 5 again, the number
    // the recorded entry was filed under.
    DeleteSection(karts, deleted, 4);
    const auto section = deleted.RestoreLast(karts);
    ASSERT_TRUE(section.has_value());
    EXPECT_EQ(section->cardId, 4);
    // Row 0 stands for the section itself, as entry rows start at 1.
    EXPECT_EQ(section->row, 0);
    const auto entry = deleted.RestoreLast(karts);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->cardId, 5);
    EXPECT_EQ(entry->row, 2);
}

// Sections appended after a deletion stay, renumbered around the one brought back.
TEST(DeletedItems, SectionsAddedMeanwhileAreRenumbered) {
    Cards karts = Sample();
    DeletedItems deleted;
    DeleteSection(karts, deleted, 4);             // D; E becomes card 4
    ASSERT_EQ(kelvane::AppendCard(karts, 4), 5);  // under E
    ASSERT_EQ(kelvane::AppendCard(karts, 0), 6);
    ASSERT_TRUE(deleted.RestoreLast(karts).has_value());
    ASSERT_EQ(karts.size(), 7u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(karts[i], Sample()[i]) << i;
    // The two new cards were 5 and 6 and move up by one. The parent of the first was 4, E's id at
    // the time, and follows E to 5; parent 0 means no parent and is not shifted.
    EXPECT_EQ(karts[5].id, 6);
    EXPECT_EQ(karts[5].parent, 5) << "the new child follows E";
    EXPECT_EQ(karts[6].id, 7);
    EXPECT_EQ(karts[6].parent, 0);
}

// An emptied only entry typed into since comes back beside what was typed.
TEST(DeletedItems, AnEmptiedEntryTypedIntoSinceComesBackBesideIt) {
    Cards karts = Sample();
    DeletedItems deleted;
    DeleteEntry(karts, deleted, 2, 1);
    karts[1].entries[0].name = "новое";
    ASSERT_TRUE(deleted.RestoreLast(karts).has_value());
    ASSERT_EQ(karts[1].entries.size(), 2u);
    // The old entry takes row 1 again and the typed one moves to row 2. Had the row still been
    // blank, the old entry would simply have filled it.
    EXPECT_EQ(karts[1].entries[0], Sample()[1].entries[0]);
    EXPECT_EQ(karts[1].entries[1].name, "новое");
}

// A place that is gone drops the item and changes nothing.
TEST(DeletedItems, APlaceThatIsGoneChangesNothing) {
    Cards karts = Sample();
    karts.resize(2);
    const Cards before = karts;
    DeletedItems stale;
    stale.SectionDeleted(9, Sample()[0]);
    stale.EntryDeleted(7, 1, {"n", "v", 0}, false);
    // The entry for card 7 is tried first, then section 9; only A and B exist. Each failed call
    // still uses up its item, which is why the record is empty after two.
    EXPECT_FALSE(stale.RestoreLast(karts).has_value());
    EXPECT_FALSE(stale.RestoreLast(karts).has_value());
    EXPECT_TRUE(stale.Empty());
    EXPECT_EQ(karts, before);
}

}  // namespace

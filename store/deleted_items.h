#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "store/cards.h"

namespace kelvane {

// The entries and sections deleted during a run, the newest last, so that deletions can be
// taken back one by one, newest first, each with its place, flags and notes. The cards change
// between a deletion and its undo only by other deletions (taken back before it) and by new
// sections appended at the end, so a deleted item's place is still where it was. What leaves
// the stack is wiped: it holds secrets.
class DeletedItems {
public:
    // What RestoreLast brought back: the card that holds it (for a section, the section
    // itself), and for an entry its 1-based row; row 0 for a section.
    struct Restored {
        std::int32_t cardId = 0;
        int row = 0;
    };

    DeletedItems() = default;
    DeletedItems(const DeletedItems&) = default;
    DeletedItems(DeletedItems&&) = default;
    DeletedItems& operator=(const DeletedItems&) = default;
    DeletedItems& operator=(DeletedItems&& other) noexcept;
    ~DeletedItems();

    bool Empty() const { return items_.empty(); }

    // Before the entry at row (1-based) of card cardId goes; emptied: it was the card's only
    // entry, whose name and value are cleared instead.
    void EntryDeleted(std::int32_t cardId, int row, const tzapkart& entry, bool emptied);
    // Before RemoveCard(karts, id) removes card.
    void SectionDeleted(std::int32_t id, const tkart& card);

    // Puts the newest deletion back into karts: a section at its position (every id and
    // parent from there on one higher), an entry at its row of its card (an emptied one over
    // the empty entry left in its place, unless that was typed into since). Nothing when the
    // stack is empty, or when the place is gone (then the item is dropped).
    std::optional<Restored> RestoreLast(Cards& karts);

    void Clear();

private:
    struct Item {
        std::int32_t cardId = 0;
        int row = 0;  // 0: the section cardId
        bool emptied = false;
        tkart card;      // a section
        tzapkart entry;  // an entry
    };

    std::vector<Item> items_;
};

// Undoes RemoveCard(karts, id): inserts card at position id - 1, every later card one place
// further, and every later id and parent from id on grows by one. False (nothing changes)
// when that position is past the end.
bool InsertCard(Cards& karts, std::int32_t id, const tkart& card);

}  // namespace kelvane

/*
 * Keeps copies of deleted entries and sections on a stack and puts them back newest first. A row
 * of 0 marks a section, restored by InsertCard; other rows go to RestoreEntry. Either can refuse,
 * and the item is popped and wiped all the same.
 */
#include "store/deleted_items.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "store/wipe.h"

namespace kelvane {
namespace {

void WipeItem(tkart& card, tzapkart& entry) {
    Wipe(card);
    Wipe(entry.name);
    Wipe(entry.value);
}

bool RestoreEntry(Cards& karts, std::int32_t cardId, int row, bool emptied, tzapkart& entry) {
    tkart* card = CardById(karts, cardId);
    if (card == nullptr || row < 1)
        return false;
    std::vector<tzapkart>& entries = card->entries;
    // The blank entry left in an emptied card is overwritten. Once it has text, the old entry is
    // inserted beside it instead.
    if (emptied && entries.size() == 1 && entries[0].name.empty() && entries[0].value.empty()) {
        entries[0] = std::move(entry);
        return true;
    }
    // Clamped to the end: row 5 in a card of 2 entries gives min(4, 2) = 2.
    const std::size_t at = std::min(static_cast<std::size_t>(row - 1), entries.size());
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return true;
}

}  // namespace

DeletedItems& DeletedItems::operator=(DeletedItems&& other) noexcept {
    if (this != &other) {
        // The vector's own move assignment would drop the old items without this explicit wipe.
        Clear();
        items_ = std::move(other.items_);
        other.items_.clear();
    }
    return *this;
}

DeletedItems::~DeletedItems() {
    Clear();
}

void DeletedItems::EntryDeleted(std::int32_t cardId, int row, const tzapkart& entry, bool emptied) {
    Item item;
    item.cardId = cardId;
    item.row = row;
    item.emptied = emptied;
    item.entry = entry;
    items_.push_back(std::move(item));
}

void DeletedItems::SectionDeleted(std::int32_t id, const tkart& card) {
    Item item;
    item.cardId = id;
    item.card = card;
    items_.push_back(std::move(item));
}

std::optional<DeletedItems::Restored> DeletedItems::RestoreLast(Cards& karts) {
    if (items_.empty())
        return std::nullopt;
    Item item = std::move(items_.back());
    items_.pop_back();
    const bool restored =
        item.row == 0 ? InsertCard(karts, item.cardId, item.card)
                      : RestoreEntry(karts, item.cardId, item.row, item.emptied, item.entry);
    // InsertCard copies the card, so item still holds the section's text even after a successful
    // restore.
    WipeItem(item.card, item.entry);
    if (!restored)
        return std::nullopt;
    return Restored{item.cardId, item.row};
}

void DeletedItems::Clear() {
    for (Item& item : items_)
        WipeItem(item.card, item.entry);
    items_.clear();
}

bool InsertCard(Cards& karts, std::int32_t id, const tkart& card) {
    if (id < 1 || static_cast<std::size_t>(id) > karts.size() + 1)
        return false;
    const auto at = static_cast<std::size_t>(id - 1);
    // Runs before the insert, so card keeps its own id and parent. With id 2, later ids 2 and 3
    // become 3 and 4, while a parent of 1 stays 1.
    for (std::size_t i = at; i < karts.size(); ++i) {
        tkart& later = karts[i];
        if (later.id >= id)
            ++later.id;
        if (later.parent >= id)
            ++later.parent;
    }
    karts.insert(karts.begin() + static_cast<std::ptrdiff_t>(at), card);
    return true;
}

}  // namespace kelvane

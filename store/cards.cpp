#include "store/cards.h"

#include <cstddef>
#include <utility>

namespace kelvane {

tkart* CardById(Cards& karts, std::int32_t id) {
    return const_cast<tkart*>(CardById(std::as_const(karts), id));
}

const tkart* CardById(const Cards& karts, std::int32_t id) {
    if (id < 1 || static_cast<std::size_t>(id) > karts.size())
        return nullptr;
    return &karts[static_cast<std::size_t>(id) - 1];
}

std::int32_t AppendCard(Cards& karts, std::int32_t parentId) {
    tkart& card = karts.emplace_back();
    card.id = static_cast<std::int32_t>(karts.size());
    card.name = "Новый";
    card.entries.resize(1);
    card.parent = parentId;
    return card.id;
}

// One pass: every later card moves up one place, and every id and parent above the removed
// id drops by one. Cards before the removed one cannot refer to anything after it.
void RemoveCard(Cards& karts, std::int32_t id) {
    if (CardById(karts, id) == nullptr) {
        return;
    }
    const auto removed = static_cast<std::size_t>(id - 1);
    karts.erase(karts.begin() + static_cast<std::ptrdiff_t>(removed));
    for (std::size_t i = removed; i < karts.size(); ++i) {
        tkart& card = karts[i];
        if (card.id > id) {
            --card.id;
        }
        if (card.parent > id) {
            --card.parent;
        }
    }
}

}  // namespace kelvane

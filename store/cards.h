#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry (one grid row) of a card.
struct tzapkart {
    std::string name;
    std::string value;
    std::uint8_t attr = 0;  // bit 0 hidden, bit 1 hyperlink; bits 2-7 are kept as read

    bool operator==(const tzapkart&) const = default;
};

// One card: one section of the tree.
struct tkart {
    std::int32_t parent = 0;  // id of the parent card, 0 at the top level
    std::int32_t id = 0;      // 1-based position in the card array
    std::string name;
    std::vector<tzapkart> entries;
    std::string notes;  // lines separated by CR LF
    bool expanded = false;

    bool operator==(const tkart&) const = default;
};

using Cards = std::vector<tkart>;

namespace kelvane {

constexpr std::uint8_t kAttrHidden = 1;
constexpr std::uint8_t kAttrHyperlink = 2;

// The card with this id, the one at position id - 1; nullptr when there is no card there.
tkart* CardById(Cards& karts, std::int32_t id);
const tkart* CardById(const Cards& karts, std::int32_t id);

// Appends a card named "Новый" with one empty entry under parentId; returns its id.
std::int32_t AppendCard(Cards& karts, std::int32_t parentId);

// Removes the card with this id. Every later card moves up one place; every id and parent
// greater than the removed id drops by one. No card may have the removed card as its parent.
void RemoveCard(Cards& karts, std::int32_t id);

}  // namespace kelvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/cards.h"

// Finding sections by the text of their cards: the name, the entries' field names and values,
// the notes. Matching ignores case over all of Unicode (simple case folding) and works on the
// bytes as stored: a byte that is not part of valid UTF-8 stays as it is and matches itself.
namespace card_search {

// The bytes with every valid UTF-8 code point case-folded; other bytes unchanged.
std::string Folded(std::string_view bytes);

// The folded text of a list of cards, in the order given (the tree's order), searched for a
// text. Positions are indexes into that list. The folded text is as secret as the cards: it
// is overwritten when the index is cleared or destroyed.
class Index {
public:
    Index() = default;
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;
    ~Index();

    // A null card stands for a node without a card: it matches nothing.
    void Build(const std::vector<const tkart*>& cards);
    // Folds again the cards whose texts changed since they were folded, the same list of
    // positions given (any other list is built afresh).
    void Refresh(const std::vector<const tkart*>& cards);
    void Clear();
    std::size_t Size() const { return hashes_.size(); }

    // The first position at or after from whose card contains text, going on from the start
    // after the last one; nullopt when no card does (or text is empty or holds a line break).
    std::optional<std::size_t> Next(std::string_view text, std::size_t from) const;
    // The last position before before whose card contains text, going on from the end
    // before the first one.
    std::optional<std::size_t> Previous(std::string_view text, std::size_t before) const;

private:
    void Reallocate(std::size_t capacity, std::size_t kept);
    void Refold(std::size_t position, const tkart* card);
    bool Searchable(std::string_view text) const;
    std::optional<std::size_t> FirstIn(const std::string& needle, std::size_t first,
                                       std::size_t last) const;
    std::optional<std::size_t> LastIn(const std::string& needle, std::size_t first,
                                      std::size_t last) const;
    std::size_t PositionOf(std::size_t offset) const;

    std::string folded_;                 // every card's texts, each followed by a line break
    std::vector<std::size_t> starts_;    // where each card's texts begin; then the end
    std::vector<std::uint64_t> hashes_;  // of each card's texts when they were folded
    bool built_ = false;
};

}  // namespace card_search

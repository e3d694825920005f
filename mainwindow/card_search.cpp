#include "mainwindow/card_search.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "store/wipe.h"

namespace card_search {
namespace {

// Every text of a card ends with this byte, which no text searched for holds: a match never
// runs from one text into the next.
constexpr char kSeparator = '\n';

// The folded UTF-8 of U+0000..U+07FF, which covers ASCII, Latin, Greek and Cyrillic: most
// text folds by a look-up, without a call into Qt's tables.
constexpr char32_t kTableSize = 0x800;

// Simple case folding makes a code point at most a byte longer in UTF-8 (two bytes become
// three for a few letters); a folding longer than half as long again as the code point keeps
// the code point as it is, so that folded text never needs more room than this.
constexpr std::size_t MaxFoldedSize(std::size_t size) {
    return size + size / 2 + 1;
}

constexpr std::size_t Utf8Size(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

char32_t FoldWithin(char32_t c) {
    const char32_t folded = QChar::toCaseFolded(c);
    const std::size_t size = Utf8Size(c);
    return Utf8Size(folded) <= size + size / 2 ? folded : c;
}

std::size_t PutUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

struct SmallFolding {
    char bytes[3];
    std::uint8_t size;
};

const std::array<SmallFolding, kTableSize>& SmallTable() {
    static const std::array<SmallFolding, kTableSize> table = [] {
        std::array<SmallFolding, kTableSize> folded{};
        for (char32_t c = 0; c < kTableSize; ++c) {
            char bytes[4];
            const std::size_t size = PutUtf8(bytes, FoldWithin(c));
            std::copy_n(bytes, size, folded[c].bytes);
            folded[c].size = static_cast<std::uint8_t>(size);
        }
        return folded;
    }();
    return table;
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence of two to four bytes at at, and its length;
// 0 for a length when the bytes there are not one (overlong forms and surrogates included).
std::size_t DecodeMultiByte(std::string_view bytes, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    const std::size_t left = bytes.size() - at;
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !IsContinuation(byte(1)))
            return 0;
        code = (char32_t{lead} & 0x1F) << 6 | (byte(1) & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !IsContinuation(byte(1)) || !IsContinuation(byte(2)))
            return 0;
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F))
            return 0;
        code = (char32_t{lead} & 0x0F) << 12 | char32_t{byte(1) & 0x3Fu} << 6 | (byte(2) & 0x3F);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !IsContinuation(byte(1)) || !IsContinuation(byte(2)) ||
            !IsContinuation(byte(3)))
            return 0;
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F))
            return 0;
        code = (char32_t{lead} & 0x07) << 18 | char32_t{byte(1) & 0x3Fu} << 12 |
               char32_t{byte(2) & 0x3Fu} << 6 | (byte(3) & 0x3F);
        return 4;
    }
    return 0;
}

// Writes the folded bytes to out, which has room for MaxFoldedSize(bytes.size()); returns
// how many it wrote.
std::size_t PutFolded(char* out, std::string_view bytes) {
    const std::array<SmallFolding, kTableSize>& table = SmallTable();
    char* const begin = out;
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    while (at < size) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            *out++ = table[lead].bytes[0];
            ++at;
            continue;
        }
        // Two-byte sequences inline: three bytes are always copied, the length of the
        // folding counted (a two-byte code point has room for three).
        if (lead >= 0xC2 && lead <= 0xDF && at + 1 < size &&
            IsContinuation(static_cast<unsigned char>(bytes[at + 1]))) {
            const char32_t code = (char32_t{lead} & 0x1F) << 6 | (bytes[at + 1] & 0x3F);
            const SmallFolding& folded = table[code];
            std::memcpy(out, folded.bytes, sizeof folded.bytes);
            out += folded.size;
            at += 2;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = DecodeMultiByte(bytes, at, code);
        if (length == 0) {
            *out++ = bytes[at++];
        } else if (code < kTableSize) {
            const SmallFolding& folded = table[code];
            out = std::copy_n(folded.bytes, folded.size, out);
            at += length;
        } else {
            out += PutUtf8(out, FoldWithin(code));
            at += length;
        }
    }
    return static_cast<std::size_t>(out - begin);
}

}  // namespace

std::string Folded(std::string_view bytes) {
    std::string out(MaxFoldedSize(bytes.size()), '\0');
    out.resize(PutFolded(out.data(), bytes));
    return out;
}

namespace {

// The bytes of a card's texts with their separators, before folding.
std::size_t TextSize(const tkart& card) {
    std::size_t size = card.name.size() + card.notes.size() + 2;
    for (const tzapkart& entry : card.entries)
        size += entry.name.size() + entry.value.size() + 2;
    return size;
}

// Writes the card's folded texts, each followed by the separator, to out, which has room for
// MaxFoldedSize(TextSize(card)); returns how many bytes it wrote.
std::size_t PutCard(char* out, const tkart& card) {
    char* const begin = out;
    const auto put = [&out](const std::string& text) {
        out += PutFolded(out, text);
        *out++ = kSeparator;
    };
    put(card.name);
    for (const tzapkart& entry : card.entries) {
        put(entry.name);
        put(entry.value);
    }
    put(card.notes);
    return static_cast<std::size_t>(out - begin);
}

// One step of the hashes below: a bijection of the state for each word, so that a text that
// differs from the one hashed before in a single word always hashes differently.
std::uint64_t Mix(std::uint64_t state, std::uint64_t word) {
    state = (state ^ word) * 0x9E3779B97F4A7C15ull;
    return state ^ (state >> 29);
}

// The hash of one text, started from its place among the card's texts.
std::uint64_t TextHash(std::uint64_t place, const std::string& text) {
    std::uint64_t state = Mix(place, text.size());
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; left -= 8, at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        state = Mix(state, word);
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        state = Mix(state, word);
    }
    return state;
}

// Tells whether a card's texts changed since it was folded: a change of one word of one
// text always shows, any other change all but always. It runs over every card after an
// edit, so the texts are hashed each on its own (the processor overlaps them) and combined
// without a chain.
std::uint64_t HashOf(const tkart* card) {
    if (card == nullptr)
        return 0;
    std::uint64_t place = 0;
    std::uint64_t hash = Mix(0, card->entries.size()) ^ TextHash(++place, card->name);
    for (const tzapkart& entry : card->entries) {
        hash ^= TextHash(++place, entry.name);
        hash ^= TextHash(++place, entry.value);
    }
    return hash ^ TextHash(++place, card->notes);
}

// More changed cards than this are folded afresh in one pass rather than one by one.
constexpr std::size_t kMostRefolded = 64;

}  // namespace

Index::~Index() {
    Clear();
}

void Index::Clear() {
    kelvane::Wipe(folded_);
    std::string().swap(folded_);  // gives the memory back
    std::vector<std::size_t>().swap(starts_);
    std::vector<std::uint64_t>().swap(hashes_);
    built_ = false;
}

// The buffer of an earlier build is used again when it has room (the pages are already
// there); what it held past the new text is wiped with the rest when the index is cleared.
// Folding keeps the length of nearly all text, so the buffer starts a little larger than the
// cards' texts and grows only for the few letters whose folding is longer.
void Index::Build(const std::vector<const tkart*>& cards) {
    std::size_t size = 0;
    for (const tkart* card : cards) {
        if (card != nullptr)
            size += TextSize(*card);
    }
    const std::size_t room = size + size / 64 + 64;
    if (folded_.capacity() < room)
        Reallocate(room, 0);
    folded_.resize(std::max(room, folded_.size()));
    starts_.clear();
    starts_.reserve(cards.size() + 1);
    hashes_.clear();
    hashes_.reserve(cards.size());
    std::size_t used = 0;
    for (const tkart* card : cards) {
        starts_.push_back(used);
        hashes_.push_back(HashOf(card));
        if (card == nullptr)
            continue;
        const std::size_t needed = used + MaxFoldedSize(TextSize(*card));
        if (needed > folded_.size()) {
            Reallocate(std::max(needed, folded_.size() + folded_.size() / 2), used);
            folded_.resize(folded_.capacity());
        }
        used += PutCard(folded_.data() + used, *card);
    }
    folded_.resize(used);
    starts_.push_back(used);
    built_ = true;
}

// A buffer of at least capacity bytes holding the first kept bytes of the old one, which is
// wiped before it is freed.
void Index::Reallocate(std::size_t capacity, std::size_t kept) {
    std::string larger;
    larger.reserve(capacity);
    larger.assign(folded_, 0, kept);
    kelvane::Wipe(folded_);
    folded_.swap(larger);
}

void Index::Refresh(const std::vector<const tkart*>& cards) {
    if (!built_ || cards.size() != Size()) {
        Build(cards);
        return;
    }
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (HashOf(cards[i]) != hashes_[i])
            changed.push_back(i);
    }
    if (changed.size() > kMostRefolded) {
        Build(cards);
        return;
    }
    for (const std::size_t i : changed)
        Refold(i, cards[i]);
}

void Index::Refold(std::size_t position, const tkart* card) {
    std::string segment;
    kelvane::WipeOnExit wipeSegment(segment);
    if (card != nullptr) {
        segment.resize(MaxFoldedSize(TextSize(*card)));
        segment.resize(PutCard(segment.data(), *card));
    }
    const std::size_t begin = starts_[position];
    const std::size_t end = starts_[position + 1];
    const std::size_t size = folded_.size() - (end - begin) + segment.size();
    if (size > folded_.capacity())
        Reallocate(size + size / 64 + 64, folded_.size());
    folded_.replace(begin, end - begin, segment);
    for (std::size_t i = position + 1; i < starts_.size(); ++i)
        starts_[i] = starts_[i] - (end - begin) + segment.size();
    hashes_[position] = HashOf(card);
}

std::size_t Index::PositionOf(std::size_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

// The first position in first .. last - 1 whose card holds needle.
std::optional<std::size_t> Index::FirstIn(const std::string& needle, std::size_t first,
                                          std::size_t last) const {
    if (first >= last)
        return std::nullopt;
    const std::size_t begin = starts_[first];
    const std::size_t end = starts_[last];
    const void* hit = ::memmem(folded_.data() + begin, end - begin, needle.data(), needle.size());
    if (hit == nullptr)
        return std::nullopt;
    return PositionOf(static_cast<std::size_t>(static_cast<const char*>(hit) - folded_.data()));
}

// The last position in first .. last - 1 whose card holds needle: each hit moves on to the
// card after the one it was found in.
std::optional<std::size_t> Index::LastIn(const std::string& needle, std::size_t first,
                                         std::size_t last) const {
    std::optional<std::size_t> found;
    while (const std::optional<std::size_t> hit = FirstIn(needle, first, last)) {
        found = hit;
        first = *hit + 1;
    }
    return found;
}

bool Index::Searchable(std::string_view text) const {
    return built_ && Size() > 0 && !text.empty() &&
           text.find_first_of("\r\n") == std::string_view::npos;
}

std::optional<std::size_t> Index::Next(std::string_view text, std::size_t from) const {
    if (!Searchable(text))
        return std::nullopt;
    std::string needle = Folded(text);
    kelvane::WipeOnExit wipeNeedle(needle);
    from = std::min(from, Size());
    if (std::optional<std::size_t> hit = FirstIn(needle, from, Size()))
        return hit;
    return FirstIn(needle, 0, from);
}

std::optional<std::size_t> Index::Previous(std::string_view text, std::size_t before) const {
    if (!Searchable(text))
        return std::nullopt;
    std::string needle = Folded(text);
    kelvane::WipeOnExit wipeNeedle(needle);
    before = std::min(before, Size());
    if (std::optional<std::size_t> hit = LastIn(needle, 0, before))
        return hit;
    return LastIn(needle, before, Size());
}

}  // namespace card_search

#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/line_breaks.h"

// One line of a Lines list: a view of its bytes, valid until the list changes. A copy of the
// bytes is made only where it is asked for: std::string(line).
class LineRef : public std::string_view {
public:
    constexpr LineRef() = default;
    constexpr explicit LineRef(std::string_view text) : std::string_view(text) {}

    explicit operator std::string() const { return std::string(data(), size()); }

    friend void PrintTo(const LineRef& line, std::ostream* out);
};

// A list of text lines, read like a std::vector<std::string> of them. The bytes are kept in
// blocks of a few thousand lines each, so that a list of millions of lines costs little more
// than its text, can be wiped block by block and can be given up from the front while it is
// read (DropFront). The bytes are overwritten before any of their memory is released.
class Lines {
public:
    class const_iterator;
    using iterator = const_iterator;
    using value_type = std::string;
    using reference = LineRef;
    using const_reference = LineRef;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    Lines() = default;
    Lines(std::initializer_list<std::string_view> lines);
    Lines(const std::vector<std::string>& lines);  // implicit, like the vector it stands for
    template <std::input_iterator It>
    requires std::convertible_to<std::iter_reference_t<It>, std::string_view> Lines(It first,
                                                                                    It last) {
        append(first, last);
    }

    Lines(const Lines& other);
    Lines(Lines&& other) noexcept;
    Lines& operator=(const Lines& other);
    Lines& operator=(Lines&& other) noexcept;
    ~Lines();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    LineRef operator[](std::size_t i) const;
    LineRef front() const { return (*this)[0]; }
    LineRef back() const { return (*this)[size_ - 1]; }

    const_iterator begin() const;
    const_iterator end() const;

    void push_back(std::string_view line);
    template <class... Args>
    LineRef emplace_back(Args&&... args) {
        push_back(std::string_view(std::forward<Args>(args)...));
        return back();
    }
    // One line more in front; costs at most one block's worth of copying.
    void push_front(std::string_view line);

    // Appends the lines of text, cut as SplitLines cuts.
    void AppendSplitText(std::string_view text);

    template <std::input_iterator It>
    requires std::convertible_to<std::iter_reference_t<It>, std::string_view>
    void append(It first, It last) {
        for (; first != last; ++first) {
            push_back(std::string_view(*first));
        }
    }
    template <std::input_iterator It>
    requires std::convertible_to<std::iter_reference_t<It>, std::string_view>
    void assign(It first, It last) {
        Lines fresh(first, last);
        swap(fresh);
    }

    // Removes the first count lines; the blocks they leave empty are wiped and freed at once.
    void DropFront(std::size_t count);

    // Wipes and frees the blocks that hold only lines before line, leaving every line where it
    // was: those lines must not be read again. Other threads may meanwhile read the lines from
    // line on, but must not change the list.
    void ReleaseBefore(std::size_t line);

    void resize(std::size_t count);
    void reserve(std::size_t count);
    void clear();
    void swap(Lines& other) noexcept;

    friend bool operator==(const Lines& a, const Lines& b);

private:
    struct Block {
        std::string text;
        // Per line, packed: where its bytes end in text and the length of the line break kept
        // after them; the next line starts after that break.
        std::vector<std::uint64_t> ends;
    };

    // A packed end holds the end in its low 62 bits and the break's length in the top two.
    static constexpr unsigned kBreakShift = 62;
    static constexpr std::uint64_t kEndMask = (std::uint64_t{1} << kBreakShift) - 1;
    static std::uint64_t PackEnd(std::size_t end, std::size_t breakSize) {
        return static_cast<std::uint64_t>(end) |
               (static_cast<std::uint64_t>(breakSize) << kBreakShift);
    }
    static std::size_t EndOf(std::uint64_t packed) {
        return static_cast<std::size_t>(packed & kEndMask);
    }
    static std::size_t BreakOf(std::uint64_t packed) {
        return static_cast<std::size_t>(packed >> kBreakShift);
    }

    static constexpr std::size_t kBlockShift = 12;
    static constexpr std::size_t kBlockLines = std::size_t{1} << kBlockShift;

    Block& BlockForAppend();
    std::size_t PreviousBlockSize() const;
    static std::size_t LineStart(const Block& block, std::size_t slot);
    void ReleaseBlock(Block& block);

    std::vector<Block> blocks_;
    std::size_t first_ = 0;  // slot of line 0: slots before it are dropped lines
    std::size_t size_ = 0;
    std::size_t released_ = 0;  // leading blocks freed by ReleaseBefore
};

class Lines::const_iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = LineRef;
    using difference_type = std::ptrdiff_t;
    using reference = LineRef;

    struct Arrow {
        LineRef line;
        const LineRef* operator->() const { return &line; }
    };
    using pointer = Arrow;

    const_iterator() = default;
    const_iterator(const Lines* lines, std::size_t index) : lines_(lines), index_(index) {}

    LineRef operator*() const { return (*lines_)[index_]; }
    Arrow operator->() const { return Arrow{**this}; }
    LineRef operator[](difference_type n) const { return *(*this + n); }

    const_iterator& operator++() {
        ++index_;
        return *this;
    }
    const_iterator operator++(int) {
        const_iterator was = *this;
        ++index_;
        return was;
    }
    const_iterator& operator--() {
        --index_;
        return *this;
    }
    const_iterator operator--(int) {
        const_iterator was = *this;
        --index_;
        return was;
    }
    const_iterator& operator+=(difference_type n) {
        index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
        return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
        return a.index_ == b.index_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
        return a.index_ <=> b.index_;
    }

private:
    const Lines* lines_ = nullptr;
    std::size_t index_ = 0;
};

inline Lines::const_iterator Lines::begin() const {
    return const_iterator(this, 0);
}
inline Lines::const_iterator Lines::end() const {
    return const_iterator(this, size_);
}

inline LineRef Lines::operator[](std::size_t i) const {
    const std::size_t slot = first_ + i;
    const Block& block = blocks_[slot >> kBlockShift];
    const std::size_t inBlock = slot & (kBlockLines - 1);
    const std::size_t start = LineStart(block, inBlock);
    const std::size_t end = EndOf(block.ends[inBlock]);
    return LineRef(std::string_view(block.text.data() + start, end - start));
}

inline std::size_t Lines::LineStart(const Block& block, std::size_t slot) {
    if (slot == 0) {
        return 0;
    }
    const std::uint64_t previous = block.ends[slot - 1];
    return EndOf(previous) + BreakOf(previous);
}

namespace kelvane {

// Splits at CR LF, lone CR or lone LF; a break at the very end adds no empty line.
Lines SplitLines(std::string_view text);

// The lines of text one by one, cut as SplitLines cuts, without copying them.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    // The next line, or false at the end.
    bool Next(std::string_view& line);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    BreakFinder breaks_{text_};
};

// How many lines SplitLines gives for text.
std::size_t CountLines(std::string_view text);

// Each line followed by CR LF, the last one too.
std::string JoinLines(const Lines& lines);

// The size of JoinLines(lines) without building it.
std::size_t JoinedSize(const Lines& lines);

// Writes JoinLines(lines) to out, which has room for JoinedSize(lines) bytes.
void JoinLinesInto(const Lines& lines, char* out);

}  // namespace kelvane

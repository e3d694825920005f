/*
 * Keeps text lines in blocks of 4096 slots, each block one string plus a packed end per line. Line
 * i sits in slot first_ + i, whose high bits choose the block and whose low 12 bits choose the
 * place in it, so giving up lines at the front moves no other line. Appending fills the last
 * block, either line by line or by whole stretches of split text with their breaks left in. The
 * functions at the end split, scan, count and join on top of this.
 */
#include "store/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "base/wipe_memory.h"

namespace {

// A block's text reserved for this many bytes a line when nothing better is known.
constexpr std::size_t kFirstGuessPerLine = 16;

using kelvane::WipeMemory;
using kelvane::WipeString;

// Frees the string's memory after overwriting it.
void ReleaseString(std::string& text) {
    WipeString(text);
    // clear() would keep the capacity; swapping with an empty string gives it up.
    std::string().swap(text);
}

// Appends without leaving a copy of the old bytes in a freed block when the string grows.
void AppendBytes(std::string& text, std::string_view bytes, std::size_t capacityHint) {
    // When room is short, a new buffer takes over the old bytes, so the old one can be wiped
    // before it is freed. bytes must not point into text, as they are read after that wipe.
    // Doubling keeps many short appends cheap.
    const std::size_t needed = text.size() + bytes.size();
    if (needed > text.capacity()) {
        std::string grown;
        grown.reserve(std::max({needed, 2 * text.capacity(), capacityHint}));
        grown.assign(text);
        ReleaseString(text);
        text.swap(grown);
    }
    text.append(bytes);
}

}  // namespace

void PrintTo(const LineRef& line, std::ostream* out) {
    *out << '"' << static_cast<std::string_view>(line) << '"';
}

Lines::Lines(std::initializer_list<std::string_view> lines) {
    append(lines.begin(), lines.end());
}

Lines::Lines(const std::vector<std::string>& lines) {
    append(lines.begin(), lines.end());
}

Lines::Lines(const Lines& other) {
    reserve(other.size_);
    // Rebuilt line by line, so the copy starts at slot 0 and holds neither dropped lines nor line
    // breaks.
    append(other.begin(), other.end());
}

Lines::Lines(Lines&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      first_(other.first_),
      size_(other.size_),
      released_(other.released_) {
    other.blocks_.clear();
    other.first_ = 0;
    other.size_ = 0;
    other.released_ = 0;
}

Lines& Lines::operator=(const Lines& other) {
    if (this != &other) {
        // The copy is complete before the swap, so a failed allocation leaves this list as it was;
        // the old lines are wiped when copy goes.
        Lines copy(other);
        swap(copy);
    }
    return *this;
}

Lines& Lines::operator=(Lines&& other) noexcept {
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

Lines::~Lines() {
    clear();
}

Lines::Block& Lines::BlockForAppend() {
    const std::size_t slot = first_ + size_;
    // True for an empty list and when the last block is full: with 4096 slots used, slot 4096
    // gives 1, which is blocks_.size().
    if ((slot >> kBlockShift) == blocks_.size()) {
        Block& block = blocks_.emplace_back();
        // From the second block on the list is a long one: reserve what a block will hold.
        if (blocks_.size() > 1) {
            block.ends.reserve(kBlockLines);
        }
    }
    return blocks_[slot >> kBlockShift];
}

// The size of the block before the last one: the best guess at the size of the last one.
std::size_t Lines::PreviousBlockSize() const {
    return blocks_[blocks_.size() - 2].text.size();
}

void Lines::push_back(std::string_view line) {
    Block& block = BlockForAppend();
    std::size_t hint = line.size();
    if (block.text.capacity() == 0 && blocks_.size() > 1) {
        hint = PreviousBlockSize() + line.size();
    } else if (block.text.capacity() == 0) {
        hint = std::max(line.size(), kFirstGuessPerLine * 4);
    }
    AppendBytes(block.text, line, hint);
    block.ends.push_back(PackEnd(block.text.size(), 0));
    ++size_;
}

void Lines::AppendSplitText(std::string_view text) {
    kelvane::BreakFinder breaks(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        Block& block = BlockForAppend();
        const std::size_t room = kBlockLines - block.ends.size();
        const std::size_t base = block.text.size();
        const std::size_t blockStart = pos;
        const std::size_t first = block.ends.size();
        block.ends.resize(kBlockLines);
        std::size_t added = 0;
        while (added < room && pos < text.size()) {
            const std::size_t end = breaks.Next(pos);
            const std::size_t breakSize = kelvane::BreakSizeAt(text, end);
            // For "ab", CR LF, "c" in an empty block, the first entry is end 2 with break 2; the
            // second line starts at 4 and gets end 5 with break 0.
            block.ends[first + added] = PackEnd(base + (end - blockStart), breakSize);
            pos = end + breakSize;
            ++added;
        }
        block.ends.resize(first + added);
        // A block filled from two texts grows once.
        const std::size_t hint =
            block.text.capacity() == 0 && blocks_.size() > 1 ? PreviousBlockSize() : 0;
        // One append copies the whole stretch, breaks included. A CR LF is never divided between
        // two blocks, because pos has already passed both bytes.
        AppendBytes(block.text, text.substr(blockStart, pos - blockStart), hint);
        size_ += added;
    }
}

void Lines::push_front(std::string_view line) {
    if (size_ == 0) {
        clear();
        push_back(line);
        return;
    }
    if (first_ == 0) {
        blocks_.insert(blocks_.begin(), Block{});
        first_ = kBlockLines;
        released_ = 0;  // a later release passes over the freed blocks again
    }
    const std::size_t slot = first_ - 1;
    Block& block = blocks_[slot >> kBlockShift];
    const std::size_t inBlock = slot & (kBlockLines - 1);
    if (block.ends.empty()) {
        block.ends.assign(kBlockLines, 0);  // a dropped or new block: no live line in it yet
    }
    const std::size_t liveStart = LineStart(block, inBlock + 1);
    std::string text;
    text.reserve(line.size() + block.text.size() - liveStart);
    text.append(line);
    text.append(block.text, liveStart);
    ReleaseString(block.text);
    block.text.swap(text);
    // The free slots in front get end 0, which makes the new line start at byte 0.
    for (std::size_t i = 0; i < inBlock; ++i) {
        block.ends[i] = 0;
    }
    block.ends[inBlock] = PackEnd(line.size(), 0);
    for (std::size_t i = inBlock + 1; i < block.ends.size(); ++i) {
        const std::uint64_t end = block.ends[i];
        // If 6 bytes of dropped lines go and a line of 2 bytes comes in front, an end at 7 becomes
        // 7 - 6 + 2 = 3.
        block.ends[i] = PackEnd(EndOf(end) - liveStart + line.size(), BreakOf(end));
    }
    first_ = slot;
    ++size_;
}

void Lines::ReleaseBlock(Block& block) {
    ReleaseString(block.text);
    std::vector<std::uint64_t>().swap(block.ends);
}

void Lines::DropFront(std::size_t count) {
    count = std::min(count, size_);
    if (count == size_) {
        clear();
        return;
    }
    const std::size_t firstBlock = first_ >> kBlockShift;
    // The emptied blocks stay in blocks_ as empty entries, so slots still lead to the right block.
    // Lines dropped from a block that has live ones left keep their bytes until that block goes.
    first_ += count;
    size_ -= count;
    for (std::size_t b = firstBlock; b < (first_ >> kBlockShift); ++b) {
        ReleaseBlock(blocks_[b]);
    }
}

void Lines::ReleaseBefore(std::size_t line) {
    const std::size_t end = (first_ + std::min(line, size_)) >> kBlockShift;
    for (; released_ < end; ++released_)
        ReleaseBlock(blocks_[released_]);
}

void Lines::resize(std::size_t count) {
    if (count == 0) {
        clear();
        return;
    }
    while (size_ < count) {
        push_back({});
    }
    if (size_ == count) {
        return;
    }
    // The last kept line's block becomes the last block, cut after that line.
    const std::size_t lastSlot = first_ + count - 1;
    const std::size_t lastBlock = lastSlot >> kBlockShift;
    for (std::size_t b = lastBlock + 1; b < blocks_.size(); ++b) {
        ReleaseBlock(blocks_[b]);
    }
    blocks_.resize(lastBlock + 1);
    // Past the end, released_ would make ReleaseBefore pass over blocks appended later.
    released_ = std::min(released_, blocks_.size());
    Block& block = blocks_[lastBlock];
    const std::size_t keptLines = (lastSlot & (kBlockLines - 1)) + 1;
    const std::size_t keptBytes = LineStart(block, keptLines);
    WipeMemory(block.text.data() + keptBytes, block.text.size() - keptBytes);
    block.text.resize(keptBytes);
    block.ends.resize(keptLines);
    size_ = count;
}

void Lines::reserve(std::size_t count) {
    // Makes room for block entries, rounded up (5000 lines need 2), not for text.
    blocks_.reserve((first_ + count + kBlockLines - 1) >> kBlockShift);
}

void Lines::clear() {
    for (Block& block : blocks_) {
        ReleaseBlock(block);
    }
    blocks_.clear();
    first_ = 0;
    size_ = 0;
    released_ = 0;
}

void Lines::swap(Lines& other) noexcept {
    blocks_.swap(other.blocks_);
    std::swap(first_, other.first_);
    std::swap(size_, other.size_);
    std::swap(released_, other.released_);
}

bool operator==(const Lines& a, const Lines& b) {
    if (a.size_ != b.size_) {
        return false;
    }
    // Only the lines' bytes count: lists that differ in kept breaks or dropped fronts can still be
    // equal.
    for (std::size_t i = 0; i < a.size_; ++i) {
        if (static_cast<std::string_view>(a[i]) != static_cast<std::string_view>(b[i])) {
            return false;
        }
    }
    return true;
}

namespace kelvane {

Lines SplitLines(std::string_view text) {
    Lines lines;
    lines.AppendSplitText(text);
    return lines;
}

bool LineScanner::Next(std::string_view& line) {
    if (pos_ >= text_.size()) {
        return false;
    }
    const std::size_t end = breaks_.Next(pos_);
    line = text_.substr(pos_, end - pos_);
    pos_ = end + BreakSizeAt(text_, end);
    return true;
}

std::size_t CountLines(std::string_view text) {
    LineScanner scanner(text);
    std::string_view line;
    std::size_t count = 0;
    while (scanner.Next(line)) {
        ++count;
    }
    return count;
}

std::size_t JoinedSize(const Lines& lines) {
    std::size_t size = 0;
    for (const LineRef line : lines) {
        size += line.size() + 2;
    }
    return size;
}

void JoinLinesInto(const Lines& lines, char* out) {
    for (const LineRef line : lines) {
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
    }
}

std::string JoinLines(const Lines& lines) {
    // Sized once, so no regrowth leaves a copy of the text behind; "a" and an empty line take 3 +
    // 2 = 5 bytes.
    std::string text(JoinedSize(lines), '\0');
    JoinLinesInto(lines, text.data());
    return text;
}

}  // namespace kelvane

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/wipe_memory.h"

namespace kelvane {

// Finds the CRs and LFs of a text front to back, 64 bytes looked at together: the lines of a
// database are short (13 bytes on average), and looking for each line's end by itself costs
// more than the rest of the split.
class BreakFinder {
public:
    explicit BreakFinder(std::string_view text) : text_(text) {}

    // The first CR or LF at pos or after it, or the end of the text; pos never goes back.
    std::size_t Next(std::size_t pos) {
        for (;;) {
            if (pos >= windowEnd_) {
                if (pos >= text_.size())
                    return text_.size();
                Load(pos);
            }
            const std::uint64_t ahead = bits_ >> (pos - windowAt_);
            if (ahead != 0)
                return pos + static_cast<std::size_t>(std::countr_zero(ahead));
            pos = windowEnd_;
        }
    }

private:
    static constexpr std::size_t kWindow = 64;

    // Bit i set where window byte i is a CR or an LF.
    static std::uint64_t BreakBits(const char* window) {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        std::uint64_t bits = 0;
        for (std::size_t at = 0; at < kWindow; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + at));
            const __m128i breaks =
                _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
            bits |=
                static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(breaks)))
                << at;
        }
        return bits;
#else
        std::uint64_t bits = 0;
        for (std::size_t at = 0; at < kWindow; ++at) {
            if (window[at] == '\r' || window[at] == '\n')
                bits |= std::uint64_t{1} << at;
        }
        return bits;
#endif
    }

    void Load(std::size_t pos) {
        windowAt_ = pos;
        const std::size_t left = text_.size() - pos;
        if (left >= kWindow) {
            windowEnd_ = pos + kWindow;
            bits_ = BreakBits(text_.data() + pos);
            return;
        }
        // The text's last bytes, in a window of their own that nothing else fills.
        char last[kWindow] = {};
        std::memcpy(last, text_.data() + pos, left);
        windowEnd_ = text_.size();
        bits_ = BreakBits(last) & ((std::uint64_t{1} << left) - 1);
        WipeMemory(last, left);  // a line of the text
    }

    std::string_view text_;
    std::size_t windowAt_ = 0;
    std::size_t windowEnd_ = 0;  // bits_ tells of [windowAt_, windowEnd_)
    std::uint64_t bits_ = 0;
};

// The length of the break at end, where BreakFinder stopped: CR LF is one break; none at the
// end of the text.
inline std::size_t BreakSizeAt(std::string_view text, std::size_t end) {
    if (end >= text.size())
        return 0;
    return text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
}

}  // namespace kelvane

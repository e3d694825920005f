// ParseCards on arbitrary line lists. The input is cut at LF only, so lines may also hold CR
// and zero bytes, which a deciphered file can never give but the parser must still survive.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/card_checks.h"
#include "store/lines.h"

namespace {

Lines SplitAtLineFeeds(std::string_view text) {
    Lines lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool HoldsCarriageReturn(const Lines& lines) {
    for (const LineRef line : lines) {
        if (line.find('\r') != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Lines lines = SplitAtLineFeeds(text);
    // A note line holding a CR comes back split in two after SerializeCards, so the round trip
    // holds only for lines the program's own splitting could give.
    CheckParseCards(lines, !HoldsCarriageReturn(lines));
    return 0;
}

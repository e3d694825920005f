/*
 * Turns text into a 32-bit integer by one strict rule in TryStrictNumber; StrictNumber makes its
 * refusal an exception, and LenientNumber makes that exception a 0.
 */
#include "store/numbers.h"

#include <charconv>
#include <string>
#include <string_view>

#include "store/errors.h"

namespace kelvane {

// Plain decimal digits with one optional "+" or "-"; no blanks, no other notations.
bool TryStrictNumber(std::string_view text, std::int32_t& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes "-" but not "+", so the plus is skipped by hand; without the inner test
    // "+-5" would pass as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return false;
        }
    }
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // Refuses an empty text or lone "+", 2147483648 as out of range, and "12a" for its rest.
    if (first == last || error != std::errc{} || end != last) {
        return false;
    }
    value = parsed;
    return true;
}

std::int32_t StrictNumber(const std::string& text) {
    std::int32_t value = 0;
    if (!TryStrictNumber(text, value)) {
        throw ConvertError("\"" + text + "\" — не целое число");
    }
    return value;
}

std::int32_t LenientNumber(const std::string& text) {
    try {
        return StrictNumber(text);
    } catch (const ConvertError&) {
        return 0;
    }
}

}  // namespace kelvane

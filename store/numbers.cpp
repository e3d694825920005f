#include <charconv>
#include <string>

#include "store/card_text.h"
#include "store/errors.h"

namespace kelvane {

// Plain decimal digits with one optional "+" or "-"; no blanks, no other notations.
std::int32_t StrictNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            throw ConvertError("\"" + text + "\" — не целое число");
        }
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc{} || end != last) {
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

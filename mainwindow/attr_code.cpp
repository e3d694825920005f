/*
 * Turns an attr byte into a one-character string and back, the empty string standing for 0, and
 * spells out its flag bits as letters.
 */
#include "mainwindow/attr_code.h"

#include "store/cards.h"

namespace attr_code {

std::string AttrCode(std::uint8_t attr) {
    return attr == 0 ? std::string() : std::string(1, static_cast<char>(attr));
}

std::uint8_t AttrOfCode(const std::string& code) {
    return code.empty() ? 0 : static_cast<std::uint8_t>(code[0]);
}

// Byte 3 gives "сг", byte 4 gives nothing.
std::string AttrText(const std::string& code) {
    std::string letters;
    const std::uint8_t attr = AttrOfCode(code);
    if (attr & kelvane::kAttrHidden)
        letters += "с";
    if (attr & kelvane::kAttrHyperlink)
        letters += "г";
    return letters;
}

}  // namespace attr_code

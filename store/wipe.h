#pragma once

#include <string>

#include "store/cards.h"
#include "store/cipher.h"
#include "store/lines.h"

// Overwrites secrets in memory before it is released, so that deciphered text, passwords'
// keys and card texts do not linger in freed heap blocks.
namespace kelvane {

// Zeroes the whole buffer (its spare capacity too) and empties the string.
void Wipe(std::string& text);
void Wipe(Lines& lines);
void Wipe(tkart& card);
void Wipe(Cards& karts);
void Wipe(Keys& keys);

// Wipes the string when it goes out of scope, on error paths too.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& text) : text_(text) {}
    ~WipeOnExit() { Wipe(text_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& text_;
};

}  // namespace kelvane

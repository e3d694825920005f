#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The decimal numbers of the card store's text files: the database's counts and ids, the
// settings file's sizes.
namespace kelvane {

// Signed 32-bit decimal with an optional sign; anything else throws ConvertError.
std::int32_t StrictNumber(const std::string& text);

// As StrictNumber, but false (value untouched) where that would throw.
bool TryStrictNumber(std::string_view text, std::int32_t& value);

// As StrictNumber, but 0 where that would throw.
std::int32_t LenientNumber(const std::string& text);

}  // namespace kelvane

#pragma once

#include <cstdint>
#include <string>

// The attribute column of the grid in view mode: its cell holds one character whose code is
// the entry's attr (nothing for 0), drawn as the letters of the flags it sets.
namespace attr_code {

std::string AttrCode(std::uint8_t attr);
std::uint8_t AttrOfCode(const std::string& code);
// "с" for hidden, "г" for hyperlink, in that order; bits 2 to 7 have no letter.
std::string AttrText(const std::string& code);

}  // namespace attr_code

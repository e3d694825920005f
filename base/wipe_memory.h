#pragma once

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <string>

// Overwriting memory that held a secret before it is released, in a way the compiler may not
// leave out as a store nobody reads. Header-only on the C library: the card store and the
// toolkit over Qt both wipe with it.
namespace kelvane {

inline void WipeMemory(void* data, std::size_t size) {
    if (size != 0)
        ::explicit_bzero(data, size);
}

// Zeroes the whole buffer (its spare capacity too) and empties the string; the buffer stays
// with it.
inline void WipeString(std::string& text) {
    text.resize(text.capacity());
    WipeMemory(text.data(), text.size());
    text.clear();
}

}  // namespace kelvane

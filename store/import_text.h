#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Checks every import makes of the text it reads, whatever its kind.
namespace kelvane {

// Throws ImportError naming the line unless bytes are UTF-8 text: no NUL or other control
// character but TAB, CR and LF, no byte sequence that is not UTF-8.
void RequireText(std::string_view bytes);

// bytes without a leading UTF-8 byte order mark.
std::string_view WithoutByteOrderMark(std::string_view bytes);

// Throws ImportError("<where>: <what> длиннее <limit> байт") when text is longer than limit.
void RequireAtMost(std::string_view text, std::size_t limit, const std::string& where,
                   const char* what);

// The text with every line break (CR LF, CR, LF) made LF.
std::string WithLfBreaks(std::string_view text);

}  // namespace kelvane

#pragma once

#include <string>
#include <string_view>
#include <vector>

using Lines = std::vector<std::string>;

namespace kelvane {

// Splits at CR LF, lone CR or lone LF; a break at the very end adds no empty line.
Lines SplitLines(std::string_view text);

// Each line followed by CR LF, the last one too.
std::string JoinLines(const Lines& lines);

}  // namespace kelvane

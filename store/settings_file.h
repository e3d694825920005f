#pragma once

#include <cstdint>
#include <string>

#include "lines.h"

namespace kelvane {

inline constexpr const char* kSettingsFileName = "nastr.kvs";
// Six short lines: a larger file is no settings file and is refused before it is read.
inline constexpr std::uint64_t kMaxSettingsBytes = 64 * 1024;

// The settings file beside the executable.
std::string SettingsPath(const std::string& exeDir);

// The values written at exit, in file order.
struct SettingsValues {
    std::string dbPath;
    std::int32_t formWidth = 240;
    std::int32_t formHeight = 400;
    std::int32_t pageControlHeight = 160;
    std::int32_t col0Width = 79;
    std::int32_t col1Width = 79;
};

// The file's lines (CR LF, lone CR or lone LF), padded with empty lines to at least six.
// Throws IoError when the file is refused (as store/file_io.h says, or larger than
// kMaxSettingsBytes) or cannot be read.
Lines ReadSettingsLines(const std::string& path);

// Creates an empty settings file (first run). Throws IoError.
void CreateEmptySettingsFile(const std::string& path);

// Replaces the file with exactly six CR LF lines. Throws IoError.
void WriteSettingsFile(const std::string& path, const SettingsValues& values);

}  // namespace kelvane

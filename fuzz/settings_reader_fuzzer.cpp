// The settings file as the program reads it at start: its lines, the database path of line 1
// split into directory and name, and the two column widths of lines 5 and 6.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/memory_file.h"
#include "store/card_text.h"
#include "store/errors.h"
#include "store/paths.h"
#include "store/settings_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/' || c == ':';
}

void CheckPathParts(const std::string& path) {
    const kelvane::PathParts parts = kelvane::SplitPath(path);
    Require(parts.dir + parts.name == path);
    Require(parts.dir.empty() || IsSeparator(parts.dir.back()));
    for (char c : parts.name) {
        Require(!IsSeparator(c));
    }
}

// Plain decimal text as the program writes it: an optional "-", no leading zeros.
bool IsCanonicalDecimal(const std::string& text) {
    std::size_t digits = text.starts_with('-') ? 1 : 0;
    if (digits == text.size()) {
        return false;
    }
    if (text[digits] == '0' && text.size() > digits + 1) {
        return false;
    }
    for (std::size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return text != "-0";
}

void CheckNumber(const std::string& text) {
    std::int32_t strict = 0;
    bool converted = true;
    try {
        strict = kelvane::StrictNumber(text);
    } catch (const kelvane::ConvertError&) {
        converted = false;
    }
    Require(kelvane::LenientNumber(text) == (converted ? strict : 0));
    if (IsCanonicalDecimal(text) && text.size() <= 11) {
        const long long expected = std::stoll(text);
        const bool inRange = expected >= INT32_MIN && expected <= INT32_MAX;
        Require(converted == inRange);
        Require(!converted || strict == expected);
    }
    if (converted) {
        Require(kelvane::StrictNumber(std::to_string(strict)) == strict);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.Fill(data, size);

    Lines lines;
    try {
        lines = kelvane::ReadSettingsLines(file.Path());
    } catch (const kelvane::IoError&) {
        Require(size > kelvane::kMaxSettingsBytes);  // the only refusal of a readable file
        return 0;
    }
    Require(lines.size() >= 6);
    for (const std::string& line : lines) {
        Require(line.find_first_of("\r\n") == std::string::npos);
    }
    CheckPathParts(lines[0]);
    CheckNumber(lines[4]);
    CheckNumber(lines[5]);
    return 0;
}

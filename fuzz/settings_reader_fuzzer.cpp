// The settings file as the program reads it at start: its lines, the database path of line 1
// (refused when it holds a control character) split into directory and name, and the two
// column widths of lines 5 and 6 (refused, naming the line, when they are no numbers); and
// ReadSettings, which gives all of it as values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/memory_file.h"
#include "store/errors.h"
#include "store/lines.h"
#include "store/numbers.h"
#include "store/paths.h"
#include "store/settings_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsSeparator(char c) {
    return c == '/';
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

bool HasControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F))
            return true;
    }
    return false;
}

// A path that would name another file than the one meant: not a full path (a relative one, one
// after a byte order mark or starting with "~"), or a backup slot's name.
bool IsRefusedPath(std::string_view path) {
    if (path.empty())
        return false;
    if (!path.starts_with('/'))
        return true;
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name == "wceb1.zip" || name == "wceb2.zip" || name == "wceb3.zip";
}

void CheckDatabasePath(const Lines& lines, const std::string& settingsPath) {
    try {
        Require(kelvane::SettingsDatabasePath(lines, settingsPath) == lines[0]);
        Require(!HasControlCharacter(lines[0]) && !IsRefusedPath(lines[0]));
    } catch (const kelvane::SettingsError& error) {
        Require(HasControlCharacter(lines[0]) || IsRefusedPath(lines[0]));
        Require(std::string(error.what()).find(settingsPath) != std::string::npos);
    }
}

void CheckWidthLine(const Lines& lines, std::size_t lineNumber, const std::string& settingsPath) {
    std::int32_t strict = 0;
    const bool converted = kelvane::TryStrictNumber(lines[lineNumber - 1], strict);
    try {
        Require(kelvane::SettingsNumber(lines, lineNumber, settingsPath) == strict);
        Require(converted);
    } catch (const kelvane::ConvertError& error) {
        Require(!converted);
        Require(std::string(error.what()).find("строка " + std::to_string(lineNumber)) !=
                std::string::npos);
    }
}

// ReadSettings gives what its parts give, or the error of the first part that throws.
void CheckValues(const Lines& lines, const std::string& settingsPath) {
    bool partsRead = true;
    try {
        kelvane::SettingsDatabasePath(lines, settingsPath);
        kelvane::SettingsNumber(lines, 5, settingsPath);
        kelvane::SettingsNumber(lines, 6, settingsPath);
    } catch (const kelvane::StoreError&) {
        partsRead = false;
    }
    try {
        const kelvane::SettingsValues values = kelvane::ReadSettings(settingsPath);
        Require(partsRead);
        Require(values.dbPath == lines[0]);
        Require(values.formWidth == kelvane::LenientNumber(std::string(lines[1])));
        Require(values.formHeight == kelvane::LenientNumber(std::string(lines[2])));
        Require(values.pageControlHeight == kelvane::LenientNumber(std::string(lines[3])));
        Require(values.col0Width == kelvane::SettingsNumber(lines, 5, settingsPath));
        Require(values.col1Width == kelvane::SettingsNumber(lines, 6, settingsPath));
        Require(values.windowSized !=
                (lines[1] == "240" && lines[2] == "400" && lines[3] == "160"));
    } catch (const kelvane::StoreError&) {
        Require(!partsRead);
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
    for (const LineRef line : lines) {
        Require(line.find_first_of("\r\n") == std::string_view::npos);
    }
    CheckDatabasePath(lines, file.Path());
    CheckPathParts(std::string(lines[0]));
    CheckNumber(std::string(lines[4]));
    CheckNumber(std::string(lines[5]));
    CheckWidthLine(lines, 5, file.Path());
    CheckWidthLine(lines, 6, file.Path());
    CheckValues(lines, file.Path());
    return 0;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "store/errors.h"
#include "store/lines.h"

namespace kelvane {

inline constexpr const char* kSettingsFileName = "nastr.kvs";
// A few short lines: a larger file is no settings file and is refused before it is read.
inline constexpr std::uint64_t kMaxSettingsBytes = 64 * 1024;
// Minutes without input after which the window locks; 0: never.
inline constexpr std::int32_t kDefaultIdleLockMinutes = 15;
inline constexpr std::int32_t kMaxIdleLockMinutes = 24 * 60;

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
    // Line 7, after the six lines every reader knows: written only when it is not the
    // default, so that a file of a run that kept the default has its six lines alone.
    std::int32_t idleLockMinutes = kDefaultIdleLockMinutes;
    // formWidth, formHeight and pageControlHeight are sizes a window had. ReadSettings leaves
    // it false when lines 2 to 4 are exactly the text a first run writes before any window was
    // shown; WriteSettingsFile writes the sizes either way.
    bool windowSized = false;
};

// A settings line that cannot be used; the message names the file and the line and says what
// to do.
class SettingsError : public StoreError {
public:
    using StoreError::StoreError;
};

// True when there is no settings file at path or it is empty: both mean a first start, since
// the file is written only once its content is complete.
bool SettingsFileMissing(const std::string& path);

// The file's lines (CR LF, lone CR or lone LF), padded with empty lines to at least six.
// Throws IoError when the file is refused (as store/file_io.h says, or larger than
// kMaxSettingsBytes) or cannot be read, and SettingsError when it belongs to another user than
// the user or root (store/owner_rule.h).
Lines ReadSettingsLines(const std::string& path);

// Line 1, the database path; empty when the line is. Throws SettingsError when it holds a
// control character (a zero byte would cut the path short).
std::string SettingsDatabasePath(const Lines& lines, const std::string& settingsPath);

// Why line 1 could not name path, or nothing when it can: a control character (a TAB, CR or
// LF from a file dialog) would end the line early or be refused at the next start.
std::optional<std::string> UnfitDatabasePath(const std::string& path);

// Line lineNumber (counted from 1) as a strict decimal number. Throws ConvertError (a
// SettingsError's message) when it is not one.
std::int32_t SettingsNumber(const Lines& lines, std::size_t lineNumber,
                            const std::string& settingsPath);

// The settings file at path as values: line 1 as SettingsDatabasePath gives it, lines 2 to 4
// as lenient numbers (0 for a line that is no number), lines 5 and 6 as strict ones, as
// SettingsNumber gives them, line 7 as the idle time when it is a number from 0 to
// kMaxIdleLockMinutes (anything else, or no line 7, is the default). Throws what ReadSettingsLines,
// SettingsDatabasePath and SettingsNumber throw, for the first line that cannot be used.
SettingsValues ReadSettings(const std::string& path);

// Replaces the file with six CR LF lines, and a seventh for an idle time other than the
// default, so that it is at every moment either the old file or the complete new one. Throws
// IoError.
void WriteSettingsFile(const std::string& path, const SettingsValues& values);

}  // namespace kelvane

#include "store/settings_file.h"

#include <string>

#include "store/file_io.h"

namespace kelvane {
namespace {

constexpr std::size_t kSettingsLines = 6;
// The settings file holds no secret; it is readable like any other configuration file.
constexpr mode_t kNewSettingsMode = 0644;

}  // namespace

std::string SettingsPath(const std::string& exeDir) {
    return exeDir + kSettingsFileName;
}

Lines ReadSettingsLines(const std::string& path) {
    Lines lines = SplitLines(ReadWholeFile(path));
    if (lines.size() < kSettingsLines) {
        lines.resize(kSettingsLines);
    }
    return lines;
}

void CreateEmptySettingsFile(const std::string& path) {
    ReplaceFile(path, "", kNewSettingsMode);
}

void WriteSettingsFile(const std::string& path, const SettingsValues& values) {
    const Lines lines = {values.dbPath,
                         std::to_string(values.formWidth),
                         std::to_string(values.formHeight),
                         std::to_string(values.pageControlHeight),
                         std::to_string(values.col0Width),
                         std::to_string(values.col1Width)};
    ReplaceFile(path, JoinLines(lines), kNewSettingsMode);
}

}  // namespace kelvane

#include "store/settings_file.h"

#include <string>

#include "store/file_io.h"

namespace kelvane {
namespace {

constexpr std::size_t kSettingsLines = 6;
// The settings file holds no secret; it is readable like any other configuration file.
const ReplacePolicy kSettingsPolicy{0644, true, kMaxSettingsBytes};

}  // namespace

std::string SettingsPath(const std::string& exeDir) {
    return exeDir + kSettingsFileName;
}

Lines ReadSettingsLines(const std::string& path) {
    Lines lines = SplitLines(ReadWholeFile(path, kMaxSettingsBytes));
    if (lines.size() < kSettingsLines) {
        lines.resize(kSettingsLines);
    }
    return lines;
}

void CreateEmptySettingsFile(const std::string& path) {
    ReplaceFile(path, "", kSettingsPolicy);
}

void WriteSettingsFile(const std::string& path, const SettingsValues& values) {
    const Lines lines = {values.dbPath,
                         std::to_string(values.formWidth),
                         std::to_string(values.formHeight),
                         std::to_string(values.pageControlHeight),
                         std::to_string(values.col0Width),
                         std::to_string(values.col1Width)};
    ReplaceFile(path, JoinLines(lines), kSettingsPolicy);
}

}  // namespace kelvane

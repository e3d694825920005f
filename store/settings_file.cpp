/*
 * Turns the settings file into a SettingsValues and back, one value per line, with the meaning of
 * a line fixed by its position. ReadSettings takes the padded lines from ReadSettingsLines and
 * converts them in file order, so the first unusable line decides which error is thrown.
 * Strictness differs by line: a bad path or column width throws, a bad window size becomes a
 * lenient number, and a bad idle time falls back to the default. WriteSettingsFile must list the
 * values in the same order as ReadSettings indexes them.
 */
#include "store/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "store/backup.h"
#include "store/file_io.h"
#include "store/file_ops.h"
#include "store/numbers.h"
#include "store/owner_rule.h"

namespace kelvane {
namespace {

constexpr std::size_t kSettingsLines = 6;
// Counted from 1, as in messages; the index into Lines is one less.
constexpr std::size_t kIdleLockLine = 7;
// The settings file holds no secret; it is readable like any other configuration file.
const ReplacePolicy kSettingsPolicy{0644, true, kMaxSettingsBytes};
// A value quoted in a message is cut to this many bytes: the line may be of any length.
constexpr std::size_t kQuotedValueBytes = 40;

std::string Quoted(std::string_view value) {
    if (value.size() <= kQuotedValueBytes)
        return "\"" + std::string(value) + "\"";
    // value[cut] is the first byte dropped, and it exists because the value is longer than the
    // limit. While it is a continuation byte (10xxxxxx) the cut moves left. One ASCII byte
    // followed by two-byte letters has a continuation byte at 40, so the cut moves to 39 and 19
    // whole letters are kept.
    std::size_t cut = kQuotedValueBytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 character
    return "\"" + std::string(value.substr(0, cut)) + "…\"";
}

std::string BadLineMessage(const std::string& settingsPath, std::size_t lineNumber,
                           const std::string& what) {
    return "Файл настроек \"" + settingsPath + "\", строка " + std::to_string(lineNumber) + ": " +
           what + "; исправьте или удалите файл \"" + settingsPath +
           "\" (без него программа снова спросит файл базы)";
}

// The code of the first control character of text (C0, DEL or C1 in UTF-8), or -1.
int FirstControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return byte;
        // U+0080 to U+009F are encoded as C2 followed by a byte equal to the code, so C2 85 gives
        // 133. C2 A0, a no-break space, passes.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return next;
        }
    }
    return -1;
}

// Why line 1 cannot name the database: read as it stands it would open another file than
// the user meant, or an empty new database at every start. Empty when it can.
std::string DatabasePathProblem(std::string_view path) {
    if (path.empty())
        return {};  // the database beside the executable
    // The BOM and "~" are tested before the general test for a leading "/", which would also
    // refuse them but with a less exact reason.
    if (path.starts_with("\xEF\xBB\xBF"))
        return "строка начинается с метки порядка байтов (BOM), которой нет в имени файла";
    if (path.starts_with('~'))
        return "путь к файлу базы начинается с \"~\"; домашняя папка здесь не подставляется, "
               "укажите полный путь";
    if (!path.starts_with('/'))
        return "путь к файлу базы " + Quoted(path) +
               " не полный (не начинается с \"/\") и зависел бы от текущей папки";
    if (const std::string slot = BackupSlotNameProblem(std::string(path)); !slot.empty())
        return slot;
    return {};
}

// Never throws, unlike the column widths. The size test comes first because it guards the index.
// "0" stays 0 and "1440" is accepted, while "1441", a negative number or text gives 15.
std::int32_t IdleLockMinutes(const Lines& lines) {
    std::int32_t minutes = 0;
    if (lines.size() < kIdleLockLine || !TryStrictNumber(lines[kIdleLockLine - 1], minutes) ||
        minutes < 0 || minutes > kMaxIdleLockMinutes)
        return kDefaultIdleLockMinutes;
    return minutes;
}

}  // namespace

std::string SettingsPath(const std::string& exeDir) {
    return exeDir + kSettingsFileName;
}

bool SettingsFileMissing(const std::string& path) {
    struct stat info {};
    // Flags 0 follow a symbolic link, so a link to nothing counts as missing too. Other failures,
    // such as a denied directory, answer false, so they are not taken for a first start.
    if (CurrentFileOps().Fstatat(AT_FDCWD, path.c_str(), &info, 0) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && info.st_size == 0;
}

Lines ReadSettingsLines(const std::string& path) {
    struct stat info {};
    Lines lines = SplitLines(ReadWholeFile(path, kMaxSettingsBytes, &info));
    // The owner is checked on the data the read filled in, before any line is used.
    if (!OwnedByUserOrRoot(info))
        throw SettingsError(ForeignFileMessage("Файл настроек", path, info));
    // Only short files are resized; lines past the sixth stay, which is how the idle time gets
    // through.
    if (lines.size() < kSettingsLines) {
        lines.resize(kSettingsLines);
    }
    return lines;
}

std::string SettingsDatabasePath(const Lines& lines, const std::string& settingsPath) {
    const std::string_view path = lines.empty() ? std::string_view() : lines[0];
    // Checked before DatabasePathProblem, whose messages may quote the path: a control character
    // is reported by its code and not copied into the text.
    if (const int code = FirstControlCharacter(path); code >= 0) {
        throw SettingsError(BadLineMessage(
            settingsPath, 1,
            "путь к файлу базы содержит управляющий символ (код " + std::to_string(code) + ")"));
    }
    if (const std::string problem = DatabasePathProblem(path); !problem.empty())
        throw SettingsError(BadLineMessage(settingsPath, 1, problem));
    return std::string(path);
}

// Tests control characters alone; the other rules of DatabasePathProblem are not applied here.
std::optional<std::string> UnfitDatabasePath(const std::string& path) {
    if (const int code = FirstControlCharacter(path); code >= 0)
        return "имя содержит управляющий символ (код " + std::to_string(code) + ")";
    return std::nullopt;
}

std::int32_t SettingsNumber(const Lines& lines, std::size_t lineNumber,
                            const std::string& settingsPath) {
    // A number outside the file reads as an empty line. The test for 0 also keeps lineNumber - 1
    // from wrapping.
    const std::string_view line =
        lineNumber >= 1 && lineNumber <= lines.size() ? lines[lineNumber - 1] : std::string_view();
    std::int32_t value = 0;
    if (!TryStrictNumber(line, value))
        throw ConvertError(
            BadLineMessage(settingsPath, lineNumber, Quoted(line) + " — не целое число"));
    return value;
}

SettingsValues ReadSettings(const std::string& path) {
    const Lines lines = ReadSettingsLines(path);
    SettingsValues values;
    values.dbPath = SettingsDatabasePath(lines, path);
    // Indexes 1 to 5 need no size test because ReadSettingsLines pads to six lines.
    const std::string widthLine(lines[1]);
    const std::string heightLine(lines[2]);
    const std::string pageControlLine(lines[3]);
    const SettingsValues firstRun;
    // Compared as text, before conversion: exactly "240", "400" and "160" leave windowSized false,
    // while one differing line, such as "161" for the last, makes it true.
    values.windowSized = widthLine != std::to_string(firstRun.formWidth) ||
                         heightLine != std::to_string(firstRun.formHeight) ||
                         pageControlLine != std::to_string(firstRun.pageControlHeight);
    values.formWidth = LenientNumber(widthLine);
    values.formHeight = LenientNumber(heightLine);
    values.pageControlHeight = LenientNumber(pageControlLine);
    values.col0Width = SettingsNumber(lines, 5, path);
    values.col1Width = SettingsNumber(lines, 6, path);
    values.idleLockMinutes = IdleLockMinutes(lines);
    return values;
}

void WriteSettingsFile(const std::string& path, const SettingsValues& values) {
    Lines lines = {values.dbPath,
                   std::to_string(values.formWidth),
                   std::to_string(values.formHeight),
                   std::to_string(values.pageControlHeight),
                   std::to_string(values.col0Width),
                   std::to_string(values.col1Width)};
    // Leaving the line out loses nothing, since IdleLockMinutes gives the same default when it is
    // absent. windowSized is not stored either; ReadSettings works it out again.
    if (values.idleLockMinutes != kDefaultIdleLockMinutes)
        lines.push_back(std::to_string(values.idleLockMinutes));
    ReplaceFile(path, JoinLines(lines), kSettingsPolicy);
}

}  // namespace kelvane

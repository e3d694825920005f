/*
 * Pins down the settings file byte for byte and value by value: what is written, how its lines are
 * read back, and which error a bad line gives. Reading has two layers, a tolerant one that splits
 * the bytes into at least six lines and a stricter one that turns lines into values. The path and
 * the two column widths can be refused, while bad window sizes become 0 and a bad idle time
 * becomes the default. The last tests cover splitting a path and finding the program's own
 * directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "store/errors.h"
#include "store/paths.h"
#include "store/settings_file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SettingsFile, WrittenAsExactlySixCrLfLines) {
    TempDir dir;
    const std::string path = kelvane::SettingsPath(dir.Path());
    EXPECT_EQ(path, dir.File("nastr.kvs"));
    kelvane::WriteSettingsFile(path, {"/home/u/my.kvd", 240, 400, 160, 79, 79});
    EXPECT_EQ(ReadBytes(path), "/home/u/my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n");
    // The 32-bit limits go out in full. The lowest is spelled as a subtraction because 2147483648
    // does not fit an int.
    kelvane::WriteSettingsFile(path, {"C:\\db.kvd", -1, 0, 2147483647, -2147483647 - 1, 5});
    EXPECT_EQ(ReadBytes(path), "C:\\db.kvd\r\n-1\r\n0\r\n2147483647\r\n-2147483648\r\n5\r\n");
    // Two writes to the same path leave one file and no temporary one.
    EXPECT_EQ(dir.Listing(), "nastr.kvs");
}

TEST(SettingsFile, ReadToleratesLineEndsAndPadsToSixLines) {
    // LF, a lone CR and CR LF each end a line, and an end after the last line adds no empty one.
    // Short files are padded to six lines, but longer ones are not cut: the fourth case keeps its
    // seventh line.
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"", {"", "", "", "", "", ""}},
        {"p\n1\n2\n3\n4\n5\n", {"p", "1", "2", "3", "4", "5"}},
        {"p\r1\r2\r3\r4\r5", {"p", "1", "2", "3", "4", "5"}},
        {"p\r\n1\r\n2\r\n3\r\n4\r\n5\r\n7\r\n", {"p", "1", "2", "3", "4", "5", "7"}},
        {"p\r\n\r\n", {"p", "", "", "", "", ""}},
    };
    TempDir dir;
    const std::string path = dir.File("nastr.kvs");
    for (const auto& [bytes, lines] : cases) {
        WriteBytes(path, bytes);
        EXPECT_EQ(kelvane::ReadSettingsLines(path), lines) << testing::PrintToString(bytes);
    }
}

// A first start writes the file only once it is complete; one cut short left none, or (an
// earlier version) an empty one.
TEST(SettingsFile, MissingOrEmptyFileMeansAFirstStart) {
    TempDir dir;
    const std::string path = dir.File("nastr.kvs");
    EXPECT_TRUE(kelvane::SettingsFileMissing(path));
    // A missing file is an error to the reader, so a caller has to ask SettingsFileMissing first.
    EXPECT_THROW(kelvane::ReadSettingsLines(path), kelvane::IoError);
    WriteBytes(path, "");
    EXPECT_TRUE(kelvane::SettingsFileMissing(path));
    // Two bytes are enough to make it no first start, even though each line is empty.
    WriteBytes(path, "\r\n");
    EXPECT_FALSE(kelvane::SettingsFileMissing(path));
    // The writer does not create missing directories; it throws.
    EXPECT_THROW(kelvane::WriteSettingsFile(dir.File("no/such/dir/nastr.kvs"), {}),
                 kelvane::IoError);
}

// Every unusable line is told with the file, the line and what to do.
TEST(SettingsFile, BadLinesNameTheFileAndTheLine) {
    TempDir dir;
    const std::string path = dir.File("nastr.kvs");
    struct Case {
        const char* what;
        Lines lines;
        std::size_t line;
        const char* says;
    };
    // The zero byte case gives its length, 9, because the literal would otherwise end at the zero.
    // The C1 case holds the bytes C2 85, UTF-8 for U+0085, and must be told as code 133: the
    // character counts, not its bytes. A very long line is quoted by its beginning and an
    // ellipsis.
    const std::vector<Case> cases = {
        {"letters in line 5",
         {"/d/my.kvd", "", "", "", "abc", "79"},
         5,
         "\"abc\" — не целое число"},
        {"empty line 6", {"/d/my.kvd", "", "", "", "79", ""}, 6, "\"\" — не целое число"},
        {"a long line is quoted short",
         {"/p", "", "", "", std::string(100000, '7') + "x", "79"},
         5,
         "\"7777777777777777777777777777777777777777…\" — не целое число"},
        {"zero byte in line 1",
         {std::string("/d/\0x.kvd", 9), "", "", "", "79", "79"},
         1,
         "управляющий символ (код 0)"},
        {"tab in line 1", {"/d/\tx.kvd", "", "", "", "79", "79"}, 1, "управляющий символ (код 9)"},
        {"escape in line 1",
         {"/d/\x1B[2Jx.kvd", "", "", "", "79", "79"},
         1,
         "управляющий символ (код 27)"},
        {"C1 control in line 1",
         {"/d/\xC2\x85x.kvd", "", "", "", "79", "79"},
         1,
         "управляющий символ (код 133)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays empty when nothing is thrown, so the searches below then fail and no separate
        // check is needed.
        std::string message;
        try {
            if (c.line == 1) {
                kelvane::SettingsDatabasePath(c.lines, path);
            } else {
                kelvane::SettingsNumber(c.lines, c.line, path);
            }
        } catch (const kelvane::StoreError& e) {
            message = e.what();
        }
        EXPECT_NE(
            message.find("Файл настроек \"" + path + "\", строка " + std::to_string(c.line) + ": "),
            std::string::npos)
            << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find("исправьте или удалите файл \"" + path + "\""), std::string::npos)
            << message;
    }
    // Spaces, brackets and Cyrillic letters are fine in a path, an empty path is accepted, and a
    // number may be negative.
    EXPECT_EQ(kelvane::SettingsDatabasePath({"/d/мой файл (1).kvd"}, path), "/d/мой файл (1).kvd");
    EXPECT_EQ(kelvane::SettingsDatabasePath({""}, path), "");
    EXPECT_EQ(kelvane::SettingsNumber({"", "", "", "", "-5", "7"}, 5, path), -5);
}

// What the start takes from the file: the path, the window's sizes (lenient: 0 for a line that
// is no number; sized unless they are the very text of a first run), the column widths
// (strict), or the error of the first line that cannot be used.
TEST(SettingsFile, ReadAsValues) {
    using Fields = std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t, bool>;
    struct Case {
        const char* what;
        std::string bytes;
        Fields values;          // when it reads
        std::size_t errorLine;  // 0: it reads
    };
    const std::vector<Case> cases = {
        {"as a first run writes it",
         "/d/my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n",
         {"/d/my.kvd", 240, 400, 160, 79, 79, false},
         0},
        {"as a window left it, LF line ends, a seventh line",
         "/d/my.kvd\n300\n500\n200\n55\n140\nextra\n",
         {"/d/my.kvd", 300, 500, 200, 55, 140, true},
         0},
        {"a first run's sizes in other words",
         "/p\r\n+240\r\n400\r\n160\r\n79\r\n79\r\n",
         {"/p", 240, 400, 160, 79, 79, true},
         0},
        {"one size of a first run changed",
         "/p\r\n240\r\n400\r\n161\r\n79\r\n79\r\n",
         {"/p", 240, 400, 161, 79, 79, true},
         0},
        {"no numbers in lines 2 to 4",
         "/p\r\nabc\r\n\r\n-\r\n1\r\n2\r\n",
         {"/p", 0, 0, 0, 1, 2, true},
         0},
        {"empty path, widths at the 32-bit limits",
         "\r\n1\r\n2\r\n3\r\n2147483647\r\n-2147483648\r\n",
         {"", 1, 2, 3, 2147483647, INT32_MIN, true},
         0},
        {"letters in line 5", "/p\r\n240\r\n400\r\n160\r\nabc\r\n79\r\n", {}, 5},
        {"line 6 missing", "/p\r\n240\r\n400\r\n160\r\n79\r\n", {}, 6},
        {"line breaks only", "\r\n\r\n\r\n\r\n\r\n\r\n", {}, 5},
        {"line 1 before line 5", "/d/\tx.kvd\r\n\r\n\r\n\r\nabc\r\n79\r\n", {}, 1},
        // Read as it stands, each would be another file than the one meant.
        {"a relative path", "a.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", {}, 1},
        {"a byte order mark", "\xEF\xBB\xBF/d/my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", {}, 1},
        {"a home folder", "~/my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", {}, 1},
        {"a backup slot's name", "/d/wceb2.zip\r\n240\r\n400\r\n160\r\n79\r\n79\r\n", {}, 1},
    };
    TempDir dir;
    const std::string path = kelvane::SettingsPath(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        try {
            const kelvane::SettingsValues v = kelvane::ReadSettings(path);
            // Reached only when the file reads, so a case that expects an error fails here.
            EXPECT_EQ(c.errorLine, 0u) << "no error";
            EXPECT_EQ(Fields(v.dbPath, v.formWidth, v.formHeight, v.pageControlHeight, v.col0Width,
                             v.col1Width, v.windowSized),
                      c.values);
        } catch (const kelvane::StoreError& e) {
            // A SettingsError for line 1, a ConvertError (as SettingsNumber throws) for 5 and 6.
            if (c.errorLine == 1) {
                // The handler catches the common base, so a wrong kind of error shows up as a
                // failed expectation of this case and the remaining cases still run.
                EXPECT_NE(dynamic_cast<const kelvane::SettingsError*>(&e), nullptr);
            } else {
                EXPECT_NE(dynamic_cast<const kelvane::ConvertError*>(&e), nullptr);
            }
            EXPECT_NE(std::string(e.what()).find("Файл настроек \"" + path + "\", строка " +
                                                 std::to_string(c.errorLine) + ": "),
                      std::string::npos)
                << e.what();
        }
        // Checked after success and error alike: reading must not repair or rewrite the file.
        EXPECT_EQ(ReadBytes(path), c.bytes) << "reading changed the file";
    }
}

// The idle time before the window locks lives in line 7: readers of six lines never see it,
// and a run that keeps the default writes the six lines alone.
TEST(SettingsFile, IdleLockMinutesInLineSeven) {
    const std::string six = "/d/my.kvd\r\n240\r\n400\r\n160\r\n79\r\n79\r\n";
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"", kelvane::kDefaultIdleLockMinutes},
        {"5\r\n", 5},
        {"60\n", 60},
        {"0\r\n", 0},  // never
        {"1440\r\n", 1440},
        {"1441\r\n", kelvane::kDefaultIdleLockMinutes},
        {"-5\r\n", kelvane::kDefaultIdleLockMinutes},
        {"extra\r\n", kelvane::kDefaultIdleLockMinutes},
        {"\r\n5\r\n", kelvane::kDefaultIdleLockMinutes},
    };
    TempDir dir;
    const std::string path = kelvane::SettingsPath(dir.Path());
    for (const auto& [seventh, minutes] : cases) {
        WriteBytes(path, six + seventh);
        const kelvane::SettingsValues values = kelvane::ReadSettings(path);
        EXPECT_EQ(values.idleLockMinutes, minutes) << testing::PrintToString(seventh);
        EXPECT_EQ(values.col1Width, 79);
    }

    // The six initialisers leave idleLockMinutes at its default, which is why no seventh line is
    // written.
    kelvane::SettingsValues values{"/d/my.kvd", 240, 400, 160, 79, 79};
    kelvane::WriteSettingsFile(path, values);
    EXPECT_EQ(ReadBytes(path), six);
    // None of these is the default, so each gets a line of its own, 0 included: left out, it would
    // read back as the default instead of never.
    for (const std::int32_t minutes : {0, 5, 60}) {
        values.idleLockMinutes = minutes;
        kelvane::WriteSettingsFile(path, values);
        EXPECT_EQ(ReadBytes(path), six + std::to_string(minutes) + "\r\n");
        EXPECT_EQ(kelvane::ReadSettings(path).idleLockMinutes, minutes);
    }
}

// ":" and "\\" are characters of a name on this file system.
TEST(Paths, SplitAtTheLastSlashOnly) {
    // The directory keeps its final slash, so dir + name gives the path back: "a/b\\c:d" splits
    // into "a/" and "b\\c:d". Without a slash the directory is empty, and after a final slash the
    // name is.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/home/u/my.kvd", "/home/u/", "my.kvd"},
        {"\\My Documents\\my.kvd", "", "\\My Documents\\my.kvd"},
        {"C:my.kvd", "", "C:my.kvd"},
        {"a/b\\c:d", "a/", "b\\c:d"},
        {"/home/u/work:home.kvd", "/home/u/", "work:home.kvd"},
        {"my.kvd", "", "my.kvd"},
        {"/home/u/", "/home/u/", ""},
        {"", "", ""},
    };
    for (const auto& [path, dir, name] : cases) {
        const kelvane::PathParts parts = kelvane::SplitPath(path);
        EXPECT_EQ(parts.dir, dir) << path;
        EXPECT_EQ(parts.name, name) << path;
    }
}

TEST(Paths, ExecutableDirHoldsThisTestProgram) {
    const std::string dir = kelvane::ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // Ties the test to the program's file name: it fails if the binary is called anything but
    // store_tests.
    EXPECT_TRUE(kelvane::FileExists(dir + "store_tests"));
}

}  // namespace

// Malformed settings files, read as the program reads them at start: the lines, then lines 5
// and 6 as strict numbers. Each gives its lines or a clear conversion error, never a crash, and
// reading never changes the file.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "store/errors.h"
#include "store/numbers.h"
#include "store/settings_file.h"
#include "tests/support/temp_dir.h"

namespace {

using Width = std::optional<std::int32_t>;  // nullopt: the line raises ConvertError
constexpr Width kConvertError = std::nullopt;

// Lines are counted from 1 here, so col0 is checked against lines[4] and col1 against lines[5].
// kConvertError means the line has to be refused, not read as 0.
struct SettingsCase {
    const char* what;
    std::string bytes;
    std::string dbPath;  // line 1
    Width col0;          // line 5
    Width col1;          // line 6
};

// A literal with zero bytes inside, whole.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the literal's closing zero, so N - 1 drops it; giving the length keeps std::string
    // from stopping at the first zero inside.
    return std::string(text, N - 1);
}

// As long as a settings file may be: a larger file is refused before it is read.
const std::string kLongPath = "/" + std::string(kelvane::kMaxSettingsBytes - 5 - 20, 'a') + ".kvd";

const std::vector<SettingsCase> kCases{
    {"empty file", "", "", kConvertError, kConvertError},
    {"line breaks only", "\r\n\r\n\r\n\r\n\r\n\r\n", "", kConvertError, kConvertError},
    {"three lines", "/d/my.kvd\r\n240\r\n400\r\n", "/d/my.kvd", kConvertError, kConvertError},
    {"five lines", "/d/my.kvd\r\n1\r\n2\r\n3\r\n90\r\n", "/d/my.kvd", 90, kConvertError},
    {"line feeds only", "/d/my.kvd\n1\n2\n3\n90\n91\n", "/d/my.kvd", 90, 91},
    {"carriage returns only", "/d/my.kvd\r1\r2\r3\r90\r91\r", "/d/my.kvd", 90, 91},
    {"mixed breaks, no final one", "/d/my.kvd\r\n1\n2\r3\r\n90\n91", "/d/my.kvd", 90, 91},
    {"LF CR is two breaks", "/d/my.kvd\n\r1\n2\n3\n90\n", "/d/my.kvd", 3, 90},
    {"seventh and later lines", "p\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nseven\r\n", "p", 4, 5},
    {"letters in line 5", "p\r\n1\r\n2\r\n3\r\nwide\r\n79\r\n", "p", kConvertError, 79},
    {"unit after the number", "p\r\n1\r\n2\r\n3\r\n79\r\n12px\r\n", "p", 79, kConvertError},
    {"hexadecimal", "p\r\n\r\n\r\n\r\n0x10\r\n$10\r\n", "p", kConvertError, kConvertError},
    {"exponent", "p\r\n\r\n\r\n\r\n1e3\r\n1.5\r\n", "p", kConvertError, kConvertError},
    {"signs alone and doubled", "p\r\n\r\n\r\n\r\n-\r\n--1\r\n", "p", kConvertError, kConvertError},
    {"32-bit limits", "p\r\n\r\n\r\n\r\n2147483647\r\n-2147483648\r\n", "p", 2147483647, INT32_MIN},
    {"just past the limits", "p\r\n\r\n\r\n\r\n2147483648\r\n-2147483649\r\n", "p", kConvertError,
     kConvertError},
    {"far past the limits", "p\r\n\r\n\r\n\r\n99999999999999999999\r\n-9223372036854775809\r\n",
     "p", kConvertError, kConvertError},
    {"blank inside a number", "p\r\n\r\n\r\n\r\n7 9\r\n\t\r\n", "p", kConvertError, kConvertError},
    {"zero byte inside a number", Bytes("p\r\n\r\n\r\n\r\n79\0\r\n7\0009\r\n"), "p", kConvertError,
     kConvertError},
    {"non-ASCII digits", "p\r\n\r\n\r\n\r\n٧٩\r\n７９\r\n", "p", kConvertError, kConvertError},
    {"byte order mark", "\xEF\xBB\xBF/d/my.kvd\r\n1\r\n2\r\n3\r\n80\r\n81\r\n",
     "\xEF\xBB\xBF/d/my.kvd", 80, 81},
    {"zero bytes in the path", Bytes("/d/\0x.kvd\r\n\r\n\r\n\r\n1\r\n2\r\n"), Bytes("/d/\0x.kvd"),
     1, 2},
    {"junk in lines 2 to 4", "p\r\n\xFF\xFE\r\n-\r\n\x01\x02\r\n5\r\n6\r\n", "p", 5, 6},
    {"very long path", kLongPath + "\r\n1\r\n2\r\n3\r\n4\r\n5\r\n", kLongPath, 4, 5},
    {"binary junk", Bytes("\x00\x01\x02\xFF\r\x80\n\n\n\n\n"), Bytes("\x00\x01\x02\xFF"),
     kConvertError, kConvertError},
};

// Turns the outcome into a value, so that a refusal and a number are compared by the same
// EXPECT_EQ. Only ConvertError is caught: another exception type leaves the function and fails the
// test.
Width ConvertedWidth(const std::string& line) {
    try {
        return kelvane::StrictNumber(line);
    } catch (const kelvane::ConvertError& e) {
        EXPECT_STRNE(e.what(), "");
        return kConvertError;
    }
}

TEST(SettingsSweep, EachMalformedFileGivesItsLinesOrAConversionError) {
    TempDir dir;
    const std::string path = dir.Path() + kelvane::kSettingsFileName;
    for (const SettingsCase& c : kCases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        Lines lines;
        ASSERT_NO_THROW(lines = kelvane::ReadSettingsLines(path));
        // Even the empty file has to give six lines. This is an ASSERT because lines[4] and
        // lines[5] are indexed below, and a shorter list would be read past its end.
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[0], c.dbPath);
        EXPECT_EQ(ConvertedWidth(std::string(lines[4])), c.col0);
        EXPECT_EQ(ConvertedWidth(std::string(lines[5])), c.col1);
        // Compared inside the loop, before the next case overwrites the same path.
        EXPECT_EQ(ReadBytes(path), c.bytes) << "reading changed the file";
    }
    std::cout << "settings files tried: " << kCases.size() << "\n";
}

TEST(SettingsSweep, AFileThatCannotBeReadIsAnInputOutputError) {
    TempDir dir;
    EXPECT_THROW(kelvane::ReadSettingsLines(dir.Path() + "missing.kvs"), kelvane::IoError);
    // The path here is the directory itself, which exists but is no file to read.
    EXPECT_THROW(kelvane::ReadSettingsLines(dir.Path()), kelvane::IoError);
    // Checked before the large file is written: a failed read must not have created missing.kvs.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});

    const std::string tooLarge = dir.Path() + kelvane::kSettingsFileName;
    // One byte over the limit, the smallest size that has to be refused.
    WriteBytes(tooLarge, std::string(kelvane::kMaxSettingsBytes + 1, 'a'));
    EXPECT_THROW(kelvane::ReadSettingsLines(tooLarge), kelvane::IoError);
}

}  // namespace

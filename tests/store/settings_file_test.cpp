#include <gtest/gtest.h>

#include <string>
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
    kelvane::WriteSettingsFile(path, {"C:\\db.kvd", -1, 0, 2147483647, -2147483647 - 1, 5});
    EXPECT_EQ(ReadBytes(path), "C:\\db.kvd\r\n-1\r\n0\r\n2147483647\r\n-2147483648\r\n5\r\n");
    EXPECT_EQ(dir.Listing(), "nastr.kvs");
}

TEST(SettingsFile, ReadToleratesLineEndsAndPadsToSixLines) {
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

TEST(SettingsFile, CreateEmptyAndMissingFile) {
    TempDir dir;
    const std::string path = dir.File("nastr.kvs");
    EXPECT_FALSE(kelvane::FileExists(path));
    EXPECT_THROW(kelvane::ReadSettingsLines(path), kelvane::IoError);
    kelvane::CreateEmptySettingsFile(path);
    EXPECT_TRUE(kelvane::FileExists(path));
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_THROW(kelvane::CreateEmptySettingsFile(dir.File("no/such/dir/nastr.kvs")),
                 kelvane::IoError);
}

TEST(Paths, SplitAtTheLastBackslashSlashOrColon) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/home/u/my.kvd", "/home/u/", "my.kvd"},
        {"\\My Documents\\my.kvd", "\\My Documents\\", "my.kvd"},
        {"C:my.kvd", "C:", "my.kvd"},
        {"a/b\\c:d", "a/b\\c:", "d"},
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
    EXPECT_TRUE(kelvane::FileExists(dir + "store_tests"));
}

}  // namespace

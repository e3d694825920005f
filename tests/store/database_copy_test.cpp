// Copies of a run's cards beside the database, and the notices that tell the next start where
// they went.
#include "store/database_copy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/card_text.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "store/notice_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Tests how a run's cards are written to a copy, where that copy may go, and how notices are kept
// for a later start. The tests pass a fixed local time, a folder of their own and shared keys and
// cards to the copy functions, then read the result back and compare cards, names and modes.
// LinesOf prepares cards for writing and ReadCards undoes it, so a round trip must give equal
// cards. Faked file operations and environment variables last for a scope and must be undone in
// reverse order.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    // tm counts years from 1900 and months from zero, so May 2024 is stored as 124 and 4.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime work out whether summer time applies; a fixed 0 could shift the
    // hour in zones that observe it in May.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Sets an environment variable for a scope (nullptr: unset), then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer from getenv may stop being valid once setenv
        // or unsetenv changes the variable.
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty means the variable was unset, which differs from one set to an empty string, and the
    // destructor restores each case differently.
    std::optional<std::string> old_;
};

// EXPECT_TRUE doesn't stop the helper: after a failed read it still parses whatever lines it has,
// and the caller's comparison reports the rest.
Cards ReadCards(const std::string& path, const Keys& keys) {
    Lines lines;
    EXPECT_TRUE(kelvane::ReadDatabase(path, keys, lines));
    Cards karts;
    kelvane::ParseCards(lines, karts);
    return karts;
}

// The check lines go on last, in front of the serialized cards; ReadDatabase verifies them and
// leaves them out of what it returns.
Lines LinesOf(const Cards& karts) {
    Lines lines = kelvane::SerializeCards(karts);
    kelvane::AddCheckLines(lines);
    return lines;
}

const Keys kKeys = kelvane::DeriveKeys("пароль");
const Cards kCards = {{0, 1, "Почта", {{"логин", "ivan", 0}}, "", false}};

TEST(DatabaseCopy, NamedForTheDatabaseAndTheMoment) {
    const std::time_t when = LocalMoment(2024, 5, 1, 9, 3, 4);
    EXPECT_EQ(kelvane::CopyName("my.kvd", when), "my (копия 2024-05-01 09-03-04).kvd");
    EXPECT_EQ(kelvane::CopyName("база", when), "база (копия 2024-05-01 09-03-04).kvd");
    // Only the last ".kvd" is taken off before the moment is inserted.
    EXPECT_EQ(kelvane::CopyName("a.kvd.kvd", when), "a.kvd (копия 2024-05-01 09-03-04).kvd");
    // A name that is nothing but the extension is kept whole, otherwise nothing would stand before
    // the bracket.
    EXPECT_EQ(kelvane::CopyName(".kvd", when), ".kvd (копия 2024-05-01 09-03-04).kvd");
}

// Two runs ending in the same second each get a copy of their own; nothing is replaced.
TEST(DatabaseCopy, NeverReplacesAFileAndIsTheOwnersOnly) {
    TempDir dir;
    const std::time_t when = LocalMoment(2024, 5, 1, 9, 3, 4);
    const std::string first =
        kelvane::WriteCopy(dir.Path(), "my.kvd", kKeys, LinesOf(kCards), when);
    // Different cards in the second copy make an overwrite of the first show up when both are read
    // back.
    Cards other = kCards;
    other[0].name = "Работа";
    const std::string second =
        kelvane::WriteCopy(dir.Path(), "my.kvd", kKeys, LinesOf(other), when);

    EXPECT_EQ(first, dir.File("my (копия 2024-05-01 09-03-04).kvd"));
    // The number goes before the extension and starts at 2, so the file still ends in ".kvd".
    EXPECT_EQ(second, dir.File("my (копия 2024-05-01 09-03-04) 2.kvd"));
    EXPECT_EQ(ReadCards(first, kKeys), kCards);
    EXPECT_EQ(ReadCards(second, kKeys), other);
    EXPECT_EQ(FileMode(first), 0600u);
    EXPECT_EQ(FileMode(second), 0600u);
    EXPECT_EQ(dir.Names().size(), 2u) << dir.Listing();
}

// However long the database's name, its copies' names fit in one file name: the name is cut
// at a character, never inside one.
TEST(DatabaseCopy, ALongNameIsCutAtACharacterToFit) {
    const std::time_t when = LocalMoment(2024, 5, 1, 9, 3, 4);
    // One, two and three bytes per character in UTF-8, so a cut at an arbitrary byte could split
    // the longer ones.
    for (const std::string& letter : {std::string("a"), std::string("ж"), std::string("€")}) {
        std::string name;
        // Fills 246 bytes for each letter, 250 with the extension: a valid file name by itself,
        // but too long once the 33 bytes of the copy mark are added.
        while (name.size() + letter.size() <= 250 - 4)
            name += letter;
        name += ".kvd";
        SCOPED_TRACE(name.size());
        const std::string copy = kelvane::CopyName(name, when);
        EXPECT_LE(copy.size() + 4, static_cast<std::size_t>(NAME_MAX)) << "room for \" 100\"";
        EXPECT_TRUE(copy.ends_with(" (копия 2024-05-01 09-03-04).kvd"));
        // What is left of the name must be whole letters. With NAME_MAX at 255, 214 bytes would
        // fit, but for the three-byte letter that is 71 letters and a stray byte, so at most 213
        // can stay.
        EXPECT_EQ(copy.substr(0, copy.find(" (копия")).size() % letter.size(), 0u);
        EXPECT_TRUE(name.starts_with(copy.substr(0, copy.find(" (копия"))));

        TempDir dir;
        const std::string first =
            kelvane::WriteCopy(dir.Path(), name, kKeys, LinesOf(kCards), when);
        // The same moment again forces a numbered name, which uses the room checked above.
        const std::string second =
            kelvane::WriteCopy(dir.Path(), name, kKeys, LinesOf(kCards), when);
        EXPECT_EQ(first, dir.File(copy));
        EXPECT_EQ(ReadCards(second, kKeys), kCards);
    }
}

// A file system whose names are shorter than NAME_MAX: a short fixed name instead.
TEST(DatabaseCopy, NamesTooLongForTheFileSystemGiveAShortName) {
    struct ShortNames : kelvane::FileOps {
        int Open(const char* path, int flags, mode_t mode) override {
            // Only the part after the last slash is measured, since the limit is on one name and
            // not on the path. The usual copy name has 137 bytes and is refused; the fixed one has
            // 44 and passes.
            if (std::string_view(path).substr(std::string_view(path).rfind('/') + 1).size() > 60) {
                errno = ENAMETOOLONG;
                return -1;
            }
            return FileOps::Open(path, flags, mode);
        }
    } shortNames;
    TempDir dir;
    const std::time_t when = LocalMoment(2024, 5, 1, 9, 3, 4);
    const std::string name = std::string(100, 'x') + ".kvd";
    std::string copy;
    {
        // The faked operations apply only inside this block, so the copy is read back through the
        // ordinary ones.
        kelvane::ScopedFileOps use(shortNames);
        copy = kelvane::WriteCopy(dir.Path(), name, kKeys, LinesOf(kCards), when);
    }
    EXPECT_EQ(copy, dir.File("Kelvane (копия 2024-05-01 09-03-04).kvd"));
    EXPECT_EQ(ReadCards(copy, kKeys), kCards);
}

TEST(DatabaseCopy, GoesToTheFirstPlaceThatTakesIt) {
    TempDir dir;
    WriteBytes(dir.File("a file"), "");
    const std::time_t when = std::time(nullptr);
    const std::vector<kelvane::CopyPlace> places = {
        {dir.File("missing/"), false},     // the database's folder, gone with its stick
        {dir.File("a file/"), false},      // no folder at all
        {dir.File("data/kelvane/"), true}  // made when missing
    };
    const std::string path =
        kelvane::WriteCopyInFirstPlace(places, "my.kvd", kKeys, LinesOf(kCards), when);
    EXPECT_EQ(path, dir.File("data/kelvane/") + kelvane::CopyName("my.kvd", when));
    EXPECT_EQ(ReadCards(path, kKeys), kCards);
    EXPECT_EQ(FileMode(dir.File("data/kelvane")), 0700u);
    // A place whose create flag is false must not be made, even though the copy had to go
    // elsewhere.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));

    // Stays empty if nothing is thrown, so both searches below then fail.
    std::string message;
    try {
        kelvane::WriteCopyInFirstPlace({places[0], places[1]}, "my.kvd", kKeys, LinesOf(kCards),
                                       when);
    } catch (const kelvane::IoError& e) {
        message = e.what();
    }
    // When every place fails, the error has to name each one tried, not just the last.
    EXPECT_NE(message.find(dir.File("missing/")), std::string::npos) << message;
    EXPECT_NE(message.find(dir.File("a file/")), std::string::npos) << message;
}

TEST(DatabaseCopy, PlacesBesideTheDatabaseThenTheProgramThenItsDataFolder) {
    {
        ScopedEnv data("XDG_DATA_HOME", "/x/data");
        const std::vector<kelvane::CopyPlace> places = kelvane::CopyPlaces("/db/", "/exe/");
        ASSERT_EQ(places.size(), 3u);
        EXPECT_EQ(places[0].dir, "/db/");
        EXPECT_EQ(places[1].dir, "/exe/");
        EXPECT_EQ(places[2].dir, "/x/data/kelvane/");
        EXPECT_FALSE(places[0].create);
        EXPECT_TRUE(places[2].create);
        // When the database lies in the program's folder, that folder is listed once.
        EXPECT_EQ(kelvane::CopyPlaces("/exe/", "/exe/").size(), 2u);
    }
    ScopedEnv noData("XDG_DATA_HOME", nullptr);
    // The trailing slash must not be doubled in the resulting path.
    ScopedEnv home("HOME", "/home/u/");
    EXPECT_EQ(kelvane::DataDir(), "/home/u/.local/share/kelvane/");
    // Destroyed before noData, so the variable first goes back to unset and then to its value from
    // before the test.
    ScopedEnv relative("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(kelvane::DataDir(), "/home/u/.local/share/kelvane/");
}

TEST(NoticeFile, LinesAddedByOneRunOrAnotherAreReadBackOnceAndOwnerOnly) {
    TempDir dir;
    const std::string path = kelvane::NoticePath(dir.Path());
    EXPECT_EQ(path, dir.File("kelvane-notice.txt"));
    // No notice file yet means no notices, not an error.
    EXPECT_TRUE(kelvane::ReadNotices(path).empty());
    kelvane::AppendNotice(path, "Изменения записаны в файл \"/d/my (копия).kvd\"");
    // Carriage return, line feed and tab each become one space, hence two spaces after the first
    // word; a raw line break would split one notice into two.
    kelvane::AppendNotice(path, "вторая\r\nстрока\tс табуляцией");
    EXPECT_EQ(FileMode(path), 0600u);
    EXPECT_EQ(kelvane::ReadNotices(path),
              (std::vector<std::string>{"Изменения записаны в файл \"/d/my (копия).kvd\"",
                                        "вторая  строка с табуляцией"}));
    kelvane::RemoveNotices(path);
    EXPECT_TRUE(kelvane::ReadNotices(path).empty());
    // Appending makes the file but not its folders, so a missing parent is an error.
    EXPECT_THROW(kelvane::AppendNotice(dir.File("no/such/notice"), "x"), kelvane::IoError);
}

}  // namespace

// The identity of the database file as read at start, against the file at exit.
#include "store/file_identity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/cipher.h"
#include "store/database_file.h"
#include "store/lines.h"
#include "tests/support/temp_dir.h"

namespace {

using kelvane::FileChange;

TEST(FileIdentity, ReadingTheDatabaseRemembersWhatTheFileHeld) {
    TempDir dir;
    const std::string path = dir.File("my.kvd");
    Lines lines = {"1", "Почта"};
    kelvane::AddCheckLines(lines);
    const Keys keys = kelvane::DeriveKeys("secret");
    kelvane::WriteDatabase(path, keys, lines);

    kelvane::FileIdentity read;
    Lines dbLines;
    // The identity is filled in by the read itself, so it describes the very bytes that were
    // decrypted. It must agree with one taken afresh by CurrentIdentity, or an untouched file
    // would count as changed at exit.
    ASSERT_TRUE(kelvane::ReadDatabase(path, keys, dbLines, &read));
    EXPECT_TRUE(read.exists);
    EXPECT_TRUE(read.steady);
    EXPECT_EQ(read.size, static_cast<std::int64_t>(ReadBytes(path).size()));
    EXPECT_NE(read.inode, 0u);
    const kelvane::FileIdentity now = kelvane::CurrentIdentity(path);
    EXPECT_EQ(now.sha256, read.sha256);
    EXPECT_EQ(kelvane::ChangeBetween(read, now), FileChange::kNone);
}

// What another program may do to the file between the read and the save.
TEST(FileIdentity, ChangesAreToldByTheBytes) {
    // The file starts as "version one" or not at all; meanwhile runs between the two identities
    // being compared.
    struct Case {
        const char* what;
        bool existsAtStart;
        std::function<void(const std::string& path)> meanwhile;
        FileChange expected;
    };
    const std::vector<Case> cases = {
        {"nothing", true, [](const std::string&) {}, FileChange::kNone},
        {"the same bytes written anew (another inode and time)", true,
         [](const std::string& path) {
             // Renaming over the old path leaves a file with a different inode but equal content.
             // The expected kNone shows that a new inode alone is no change.
             WriteBytes(path + ".new", "version one");
             std::rename((path + ".new").c_str(), path.c_str());
         },
         FileChange::kNone},
        {"other bytes of the same size", true,
         [](const std::string& path) { WriteBytes(path, "version two"); }, FileChange::kChanged},
        {"longer", true, [](const std::string& path) { WriteBytes(path, "version one!"); },
         FileChange::kChanged},
        {"removed", true, [](const std::string& path) { std::filesystem::remove(path); },
         FileChange::kVanished},
        {"none at start, none at exit", false, [](const std::string&) {}, FileChange::kNone},
        {"none at start, one at exit", false,
         [](const std::string& path) { WriteBytes(path, "version one"); }, FileChange::kAppeared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("my.kvd");
        if (c.existsAtStart)
            WriteBytes(path, "version one");
        // A path without a file is a valid state here: it gives an identity with exists false,
        // which the last two cases compare against.
        const kelvane::FileIdentity known = kelvane::CurrentIdentity(path);
        EXPECT_EQ(known.exists, c.existsAtStart);
        c.meanwhile(path);
        EXPECT_EQ(kelvane::ChangeBetween(known, kelvane::CurrentIdentity(path)), c.expected);
    }
}

// A file that changes while it is read matches none of its moments: it counts as changed.
TEST(FileIdentity, AFileChangedWhileReadIsNeverTakenAsUnchanged) {
    TempDir dir;
    const std::string path = dir.File("my.kvd");
    WriteBytes(path, "version one");
    const kelvane::FileIdentity before = kelvane::StatusOf(path);
    WriteBytes(path, "version one, longer");  // between the status and the bytes
    // The status was taken at 11 bytes and the file now has 19, so the bytes passed in cannot be
    // tied to one state of the file and steady comes out false.
    const kelvane::FileIdentity read = kelvane::IdentityOfRead(path, before, "version one");
    EXPECT_FALSE(read.steady);
    // The file again holds exactly the bytes that were read, so a comparison of content alone
    // would say kNone. The identity that is not steady must still give kChanged.
    WriteBytes(path, "version one");
    EXPECT_EQ(kelvane::ChangeBetween(read, kelvane::CurrentIdentity(path)), FileChange::kChanged);
}

}  // namespace

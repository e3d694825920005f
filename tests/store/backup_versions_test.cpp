/*
 * Checks that a backup gives its cards only to the key it was written with, and only when its
 * lines parse. Each case writes and archives a database in its own new directory, then reads that
 * version with the keys of "secret".
 */
#include "store/backup_versions.h"

#include <gtest/gtest.h>

#include <string>

#include "store/backup.h"
#include "store/card_text.h"
#include "store/cipher.h"
#include "store/database_file.h"
#include "tests/support/temp_dir.h"

namespace {

const Cards kCards = {
    tkart{0, 1, "Почта", {{"логин", "ivan", 0}, {"пароль", "тайна", 1}}, "", false}};

// The database written with password from lines, archived into the ring beside it.
kelvane::BackupVersion ArchivedVersion(const TempDir& dir, const std::string& password,
                                       Lines lines) {
    kelvane::AddCheckLines(lines);
    const std::string dbPath = dir.File("my.kvd");
    kelvane::WriteDatabase(dbPath, kelvane::DeriveKeys(password), lines);
    kelvane::MakeBackup(dbPath, dir.Path(), "my.kvd");
    const auto versions = kelvane::BackupVersions(dir.Path());
    // One MakeBackup in a new directory gives one version. EXPECT_EQ goes on after a mismatch, so
    // at(0) throws if there is none.
    EXPECT_EQ(versions.size(), 1u);
    return versions.at(0);
}

struct VersionCase {
    const char* what;
    const char* writtenWith;
    Lines lines;
    kelvane::VersionRead expected;
    Cards cards;
};

TEST(ReadBackupCards, OpensTheVersionOrSaysWhyNotLeavingNoCards) {
    // The lines that do not parse are written with the right password, so kDamaged comes from
    // their content and not from the key.
    const VersionCase cases[] = {
        {"the run's password", "secret", kelvane::SerializeCards(kCards),
         kelvane::VersionRead::kOpened, kCards},
        {"another password",
         "other",
         kelvane::SerializeCards(kCards),
         kelvane::VersionRead::kOtherKey,
         {}},
        {"lines that do not parse", "secret", {"2", "A", "x"}, kelvane::VersionRead::kDamaged, {}},
    };
    for (const VersionCase& c : cases) {
        TempDir dir;
        const kelvane::BackupVersion version = ArchivedVersion(dir, c.writtenWith, c.lines);
        Cards karts;
        EXPECT_EQ(kelvane::ReadBackupCards(version, dir.File("my.kvd"), "my.kvd",
                                           kelvane::DeriveKeys("secret"), karts),
                  c.expected)
            << c.what;
        // For both refusals c.cards is empty, so no partly read cards may remain.
        EXPECT_EQ(karts, c.cards) << c.what;
    }
}

}  // namespace

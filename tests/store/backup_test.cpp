#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/errors.h"
#include "tests/support/temp_dir.h"

namespace {

// Bytes that do not shrink, like an enciphered file: the writer stores such a member unless
// Deflate is asked for.
std::string NoisyBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

struct Member {
    std::string name;
    std::string bytes;
    zip_uint16_t method = 0;
    zip_int64_t count = 0;
};

Member OnlyMember(const std::string& archivePath) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << archivePath;
        return {};
    }
    Member member;
    member.count = zip_get_num_entries(archive, 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_stat_index(archive, 0, 0, &stat);
    member.name = stat.name;
    member.method = stat.comp_method;
    zip_file_t* file = zip_fopen_index(archive, 0, 0);
    member.bytes.resize(stat.size);
    const zip_int64_t got = zip_fread(file, member.bytes.data(), stat.size);
    EXPECT_EQ(got, static_cast<zip_int64_t>(stat.size));
    zip_fclose(file);
    zip_discard(archive);
    return member;
}

class Backups : public testing::Test {
protected:
    std::string DbDir() const { return dir.Path(); }
    std::string Slot(int n) const { return kelvane::BackupSlotPath(DbDir(), n); }
    void Backup() { kelvane::MakeBackup(dbPath, DbDir(), "Мой.kvd"); }

    // The slots present, e.g. "13".
    std::string Present() const {
        std::string present;
        for (int n = 1; n <= 3; ++n) {
            if (std::filesystem::exists(Slot(n))) {
                present += std::to_string(n);
            }
        }
        return present;
    }

    void MakeSlots(const std::string& slots) {
        for (char n : slots) {
            WriteBytes(Slot(n - '0'), std::string("slot ") + n);
        }
    }

    TempDir dir;
    std::string dbPath = dir.File("Мой.kvd");
};

TEST_F(Backups, SlotPaths) {
    EXPECT_EQ(kelvane::BackupSlotPath("/d/", 1), "/d/wceb1.zip");
    EXPECT_EQ(kelvane::BackupSlotPath("", 3), "wceb3.zip");
}

// Successive saves of one database, starting with no slot present.
TEST_F(Backups, RotationThroughTheThreeSlots) {
    struct Save {
        int written;
        const char* presentAfter;
    };
    const std::vector<Save> saves = {{1, "1"}, {2, "12"}, {3, "23"}, {1, "13"}, {2, "12"}};
    ScopedUmask umask(022);
    unsigned version = 1;
    for (const Save& save : saves) {
        SCOPED_TRACE(version);
        const std::string bytes = NoisyBytes(20000 + version, version);
        WriteBytes(dbPath, bytes);
        Backup();
        EXPECT_EQ(Present(), save.presentAfter);
        const Member member = OnlyMember(Slot(save.written));
        EXPECT_EQ(member.count, 1);
        EXPECT_EQ(member.name, "Мой.kvd");
        EXPECT_EQ(member.method, ZIP_CM_DEFLATE);
        EXPECT_TRUE(member.bytes == bytes);
        EXPECT_EQ(FileMode(Slot(save.written)), 0600u);
        ++version;
    }
    EXPECT_EQ(dir.Listing(), "wceb1.zip wceb2.zip Мой.kvd");
}

TEST_F(Backups, FirstMissingSlotIsWrittenAndTheFollowingOneDeleted) {
    struct Case {
        const char* before;
        int written;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"", 1, "1"}, {"13", 2, "12"}, {"2", 1, "1"}, {"12", 3, "23"}, {"23", 1, "13"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        for (int n = 1; n <= 3; ++n) {
            std::filesystem::remove(Slot(n));
        }
        MakeSlots(c.before);
        WriteBytes(dbPath, "database");
        Backup();
        EXPECT_EQ(Present(), c.after);
        EXPECT_EQ(OnlyMember(Slot(c.written)).bytes, "database");
    }
}

TEST_F(Backups, AllThreeSlotsPresentChangesNothing) {
    MakeSlots("123");
    WriteBytes(dbPath, "database");
    Backup();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(ReadBytes(Slot(n)), "slot " + std::to_string(n));
    }
}

TEST_F(Backups, WriterFailureIsAnIoErrorAndLeavesNoSlot) {
    // The database file is missing, so the writer has nothing to read.
    try {
        Backup();
        ADD_FAILURE() << "no error";
    } catch (const kelvane::IoError& e) {
        EXPECT_NE(std::string(e.what()).find("wceb1.zip"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dir.Listing(), "");
    WriteBytes(dbPath, "database");
    EXPECT_THROW(kelvane::MakeBackup(dbPath, DbDir() + "missing/", "Мой.kvd"), kelvane::IoError);
    EXPECT_EQ(dir.Listing(), "Мой.kvd");
}

}  // namespace

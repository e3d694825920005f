#include "store/backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/archive_writer.h"
#include "store/errors.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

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
    zip_uint32_t unixMode = 0;
};

Member OnlyMember(const std::string& archivePath) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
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
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, 0, 0, &system, &attributes);
    member.unixMode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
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
    std::string Backup() { return kelvane::MakeBackup(dbPath, DbDir(), "Мой.kvd", Note()); }
    kelvane::BackupNote Note() {
        return [this](const std::string& note) { notes.push_back(note); };
    }

    // The slots present, e.g. "13".
    std::string Present() const {
        std::string present;
        for (int n = 1; n <= 3; ++n) {
            if (fs::exists(fs::symlink_status(Slot(n)))) {
                present += std::to_string(n);
            }
        }
        return present;
    }

    void RemoveSlots() {
        for (int n = 1; n <= 3; ++n) {
            fs::remove_all(Slot(n));
        }
    }

    // Slot files made in the order given, oldest first, a minute apart.
    void MakeSlots(const std::string& oldestFirst) {
        const std::time_t start = std::time(nullptr) - 3600;
        int age = 0;
        for (char n : oldestFirst) {
            const std::string slot = Slot(n - '0');
            WriteBytes(slot, std::string("slot ") + n);
            SetModified(slot, start + 60 * age++);
        }
    }

    static void SetModified(const std::string& path, std::time_t when) {
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    TempDir dir;
    std::string dbPath = dir.File("Мой.kvd");
    std::vector<std::string> notes;
};

TEST_F(Backups, SlotPaths) {
    EXPECT_EQ(kelvane::BackupSlotPath("/d/", 1), "/d/wceb1.zip");
    EXPECT_EQ(kelvane::BackupSlotPath("", 3), "wceb3.zip");
}

// Successive saves of one database, starting with no slot present. Nothing else is left in
// the folder: neither a temporary file of the program's nor one of the ZIP writer's.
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
        EXPECT_EQ(Backup(), Slot(save.written));
        EXPECT_EQ(Present(), save.presentAfter);
        const Member member = OnlyMember(Slot(save.written));
        EXPECT_EQ(member.count, 1);
        EXPECT_EQ(member.name, "Мой.kvd");
        EXPECT_EQ(member.method, ZIP_CM_DEFLATE);
        EXPECT_EQ(member.unixMode, 0100600u) << "unzip would restore it readable by others";
        EXPECT_TRUE(member.bytes == bytes);
        EXPECT_EQ(FileMode(Slot(save.written)), 0600u);
        ++version;
    }
    EXPECT_EQ(dir.Listing(), "wceb1.zip wceb2.zip Мой.kvd");
    EXPECT_TRUE(notes.empty());
}

// The slots before a backup (oldest first), the slot written and the slots after it. Three
// present slots mean a save was cut between writing one and deleting the next: the slot
// after the newest one goes, and the ring turns on. (Before, three present slots stopped the
// backups for good.)
TEST_F(Backups, TableOfSlotStates) {
    struct Case {
        const char* before;
        int written;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"", 1, "1"},     {"13", 2, "12"},  {"31", 2, "12"},  {"2", 1, "1"},
        {"12", 3, "23"},  {"23", 1, "13"},  {"123", 1, "13"}, {"231", 2, "12"},
        {"312", 3, "23"}, {"132", 3, "23"}, {"1", 2, "12"},   {"3", 1, "13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        RemoveSlots();
        notes.clear();
        MakeSlots(c.before);
        WriteBytes(dbPath, "database");
        EXPECT_EQ(Backup(), Slot(c.written));
        EXPECT_EQ(Present(), c.after);
        EXPECT_EQ(OnlyMember(Slot(c.written)).bytes, "database");
        for (const char n : std::string(c.after)) {
            if (n - '0' != c.written) {
                EXPECT_EQ(ReadBytes(Slot(n - '0')), std::string("slot ") + n) << "touched " << n;
            }
        }
        if (std::string(c.before).size() == 3) {
            const std::string newest = Slot(c.before[2] - '0');
            ASSERT_EQ(notes.size(), 1u) << "the healing is said on stderr";
            EXPECT_NE(notes[0].find("удалена \"" + Slot(c.written) + "\""), std::string::npos)
                << notes[0];
            EXPECT_NE(notes[0].find(newest), std::string::npos) << notes[0];
        } else {
            EXPECT_TRUE(notes.empty());
        }
    }
}

// A slot that is not a regular file is never written through or deleted, wherever it is:
// no backup is made, and the reason names it.
TEST_F(Backups, ASlotThatIsNoFileStopsTheRingAndSaysWhy) {
    TempDir elsewhere;
    const std::string target = elsewhere.File("target");
    struct Kind {
        const char* name;
        const char* said;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Kind> kinds = {
        {"folder", "папка",
         [](const std::string& slot) {
             fs::create_directory(slot);
             WriteBytes(slot + "/inside", "kept");
         }},
        {"link to a file", "символическая ссылка",
         [&](const std::string& slot) {
             WriteBytes(target, "target");
             fs::create_symlink(target, slot);
         }},
        {"link to nothing", "символическая ссылка",
         [&](const std::string& slot) { fs::create_symlink(elsewhere.File("none"), slot); }},
        {"fifo", "именованный канал (FIFO)",
         [](const std::string& slot) { ASSERT_EQ(::mkfifo(slot.c_str(), 0600), 0); }},
    };
    WriteBytes(dbPath, "database");
    for (const Kind& kind : kinds) {
        for (const int at : {1, 2, 3}) {
            SCOPED_TRACE(std::string(kind.name) + " at slot " + std::to_string(at));
            RemoveSlots();
            MakeSlots(at == 1 ? "2" : "1");
            kind.make(Slot(at));
            const std::string listing = dir.Listing();
            const std::string expected = "Резервные копии не делаются, пока \"" + Slot(at) +
                                         "\" — " + kind.said +
                                         ", а не обычный файл: кольцо копий не может сменяться";
            EXPECT_EQ(kelvane::BackupRingProblem(DbDir()), expected);
            try {
                Backup();
                ADD_FAILURE() << "a backup was made";
            } catch (const kelvane::IoError& e) {
                EXPECT_EQ(e.what(), expected);
            }
            EXPECT_EQ(dir.Listing(), listing);
            if (fs::is_directory(fs::symlink_status(Slot(at)))) {
                EXPECT_EQ(ReadBytes(Slot(at) + "/inside"), "kept");
            }
            EXPECT_EQ(ReadBytes(Slot(at == 1 ? 2 : 1)),
                      std::string("slot ") + (at == 1 ? '2' : '1'));
        }
    }
    EXPECT_EQ(ReadBytes(target), "target");
    RemoveSlots();
    EXPECT_EQ(kelvane::BackupRingProblem(DbDir()), std::nullopt);
}

// Another user's file in a slot of a shared folder, dated in the future: it is not taken for
// the newest backup (healing would delete the user's own newest one), and the ring stops,
// saying why.
TEST_F(Backups, AnotherUsersSlotStopsTheRingAndIsNeverTheNewest) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be planted by root";
    WriteBytes(dbPath, "database");
    MakeSlots("13");
    WriteBytes(Slot(2), "planted");
    SetModified(Slot(2), std::time(nullptr) + 86400 * 365);
    ASSERT_EQ(::chown(Slot(2).c_str(), 65534, 65534), 0);
    const std::string expected = "Резервные копии не делаются, пока \"" + Slot(2) +
                                 "\" принадлежит другому пользователю: кольцо копий не может "
                                 "сменяться";
    EXPECT_EQ(kelvane::BackupRingProblem(DbDir()), expected);
    try {
        Backup();
        ADD_FAILURE() << "a backup was made";
    } catch (const kelvane::IoError& e) {
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(Present(), "123");
    EXPECT_EQ(ReadBytes(Slot(3)), "slot 3") << "the user's newest backup stays";
    EXPECT_EQ(ReadBytes(Slot(1)), "slot 1");
    EXPECT_TRUE(notes.empty());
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

// Left by killed backups: the program's temporary archives whose process is gone, and the ZIP
// writer's "wceb<n>.zip.XXXXXX" once nobody has written them for a while. A live backup's
// temporary file, a fresh writer's file and names that only look alike stay.
TEST_F(Backups, LeftoversOfKilledBackupsGoAndLiveOnesStay) {
    WriteBytes(dbPath, NoisyBytes(5000, 7));
    // A backup killed after its archive was written: a child that ends without cleaning up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static std::unique_ptr<kelvane::PreparedArchive> kept;
        kept = kelvane::PreparedArchive::Make(dbPath, DbDir(), "Мой.kvd");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> killed = dir.Names();
    std::erase(killed, "Мой.kvd");
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_TRUE(killed[0].starts_with(".wceb-Мой.kvd.") && killed[0].ends_with(".tmp"))
        << killed[0];
    EXPECT_EQ(FileMode(dir.File(killed[0])), 0600u);

    const std::unique_ptr<kelvane::PreparedArchive> live =
        kelvane::PreparedArchive::Make(dbPath, DbDir(), "Мой.kvd");
    const std::time_t longAgo = std::time(nullptr) - 2 * 60 * kelvane::kStaleWriterFileMinutes;
    for (const char* name : {"wceb1.zip.a1b2c3", "wceb3.zip.Zz09aB"}) {
        WriteBytes(dir.File(name), "writer's");
        SetModified(dir.File(name), longAgo);
    }
    const std::vector<std::string> staying = {"wceb2.zip.q7w8e9", "wceb1.zip.abc12",
                                              "wceb4.zip.abcdef", "wceb1.zip.abcdef.bak",
                                              "xwceb1.zip.abcdef"};
    for (const std::string& name : staying) {
        WriteBytes(dir.File(name), "other");
        if (name != "wceb2.zip.q7w8e9")
            SetModified(dir.File(name), longAgo);
    }

    kelvane::RemoveLeftoverArchives(DbDir(), "Мой.kvd");
    std::vector<std::string> expected = staying;
    expected.push_back("Мой.kvd");
    expected.push_back(fs::path(live->ShownPath()).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Names(), expected);
}

}  // namespace

// The save at exit over the database file: archived into the backup ring once however often
// the write is tried, and on a nearly full medium the database goes before its archive.
#include "store/database_save.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/background_archive.h"
#include "store/backup.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "tests/robustness/known_databases.h"
#include "tests/robustness/zip_member.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"

namespace {

using Op = InjectedFaults::Op;

class DatabaseWriterTest : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(dbPath_, oldBytes_); }

    // Writes with faults; the message of the failure, or empty when the write got through.
    std::string WriteWith(kelvane::DatabaseWriter& writer, kelvane::FileOps& faults) {
        kelvane::ScopedFileOps use(faults);
        try {
            writer.Write(TestKeys(), newLines_, Report());
        } catch (const kelvane::IoError& e) {
            return e.what();
        }
        return {};
    }

    std::string Slot(int n) const { return kelvane::BackupSlotPath(dir_.Path(), n); }

    kelvane::BackupReport Report() {
        return {[&](const std::string& e) { backupErrors_.push_back(e); }, {}};
    }

    // Where op first comes among the calls of a save that goes through, made in a folder of
    // its own like this one; after the first call of after, when given.
    std::size_t FirstCallOf(Op op, std::optional<Op> after = std::nullopt) {
        TempDir scratch;
        WriteBytes(scratch.File("my.kvd"), oldBytes_);
        kelvane::DatabaseWriter writer(scratch.File("my.kvd"), scratch.Path(), "my.kvd");
        InjectedFaults recording;
        EXPECT_EQ(WriteWith(writer, recording), "");
        auto from = recording.calls.begin();
        if (after) {
            from = std::find(from, recording.calls.end(), *after);
            EXPECT_NE(from, recording.calls.end()) << OpName(*after);
        }
        const auto found = std::find(from, recording.calls.end(), op);
        EXPECT_NE(found, recording.calls.end()) << OpName(op);
        return static_cast<std::size_t>(found - recording.calls.begin());
    }

    // The one message of a backup that was not made: the previous version not archived, the
    // database saved all the same.
    void ExpectOneBackupNotMadeMessage() const {
        ASSERT_EQ(backupErrors_.size(), 1u);
        EXPECT_NE(backupErrors_[0].find("Предыдущая версия базы \"" + dbPath_ +
                                        "\" не сохранена в резервной копии"),
                  std::string::npos)
            << backupErrors_[0];
        EXPECT_TRUE(backupErrors_[0].ends_with("База всё равно сохранена.")) << backupErrors_[0];
    }

    TempDir dir_;
    const std::string dbPath_ = dir_.File("my.kvd");
    const std::string oldBytes_ = DatabaseBytes(DatabaseLines(SampleCards(), "old"));
    const Lines newLines_ = DatabaseLines(ManyCards(20), "new");
    const std::string newBytes_ = DatabaseBytes(newLines_);
    std::vector<std::string> backupErrors_;
};

TEST_F(DatabaseWriterTest, ArchivesTheFileOnceHoweverOftenTheWriteIsTried) {
    kelvane::DatabaseWriter writer(dbPath_, dir_.Path(), "my.kvd");
    InjectedFaults failingRename;
    failingRename.failCall = FirstCallOf(Op::kRenameat);
    failingRename.failErrno = EXDEV;
    EXPECT_NE(WriteWith(writer, failingRename), "");
    ASSERT_GT(failingRename.calls.size(), failingRename.failCall);
    ASSERT_EQ(failingRename.calls[failingRename.failCall], Op::kRenameat);
    EXPECT_EQ(ReadBytes(dbPath_), oldBytes_);
    EXPECT_EQ(ReadOnlyZipMember(Slot(1)).bytes, oldBytes_);

    InjectedFaults none;
    EXPECT_EQ(WriteWith(writer, none), "");
    EXPECT_EQ(ReadBytes(dbPath_), newBytes_);
    EXPECT_EQ(dir_.Listing(), "my.kvd wceb1.zip") << "a retry made a second archive";
    EXPECT_TRUE(backupErrors_.empty());
}

// The slots cannot be looked at: the database is saved all the same, the user is told that
// its previous version is not archived, and the slots there stay as they were.
TEST_F(DatabaseWriterTest, SlotsThatCannotBeLookedAtLeaveTheRingAsItWas) {
    WriteBytes(Slot(1), "slot 1");
    WriteBytes(Slot(2), "slot 2");
    kelvane::DatabaseWriter writer(dbPath_, dir_.Path(), "my.kvd");
    InjectedFaults faults;
    faults.failEvery[Op::kFstatat] = EIO;
    EXPECT_EQ(WriteWith(writer, faults), "");
    EXPECT_NE(std::find(faults.calls.begin(), faults.calls.end(), Op::kFstatat),
              faults.calls.end());
    EXPECT_EQ(ReadBytes(dbPath_), newBytes_);
    EXPECT_EQ(dir_.Listing(), "my.kvd wceb1.zip wceb2.zip");
    EXPECT_EQ(ReadBytes(Slot(1)), "slot 1");
    EXPECT_EQ(ReadBytes(Slot(2)), "slot 2");
    ExpectOneBackupNotMadeMessage();
    EXPECT_NE(backupErrors_.at(0).find("Не удалось проверить файл \"" + Slot(1) + "\""),
              std::string::npos)
        << backupErrors_.at(0);
}

// The write fails right after the archive was made: for want of room the archive makes way,
// the write is tried once more and the user is told that the previous version is not archived;
// any other failure keeps the archive and is reported.
TEST_F(DatabaseWriterTest, WantOfRoomRightAfterTheArchiveGivesTheRoomToTheDatabase) {
    struct Case {
        int error;
        bool saved;
    };
    for (const Case c : {Case{ENOSPC, true}, Case{EDQUOT, true}, Case{EIO, false}}) {
        SCOPED_TRACE(c.error);
        for (int n = 1; n <= 3; ++n)
            std::filesystem::remove(Slot(n));
        backupErrors_.clear();
        WriteBytes(dbPath_, oldBytes_);
        kelvane::DatabaseWriter writer(dbPath_, dir_.Path(), "my.kvd");
        InjectedFaults faults;
        // The first write of the database, after the archive went into its slot.
        faults.failCall = FirstCallOf(Op::kWrite, Op::kRenameatNoReplace);
        faults.failErrno = c.error;
        const std::string failure = WriteWith(writer, faults);
        ASSERT_GT(faults.calls.size(), faults.failCall);
        ASSERT_EQ(faults.calls[faults.failCall], Op::kWrite);
        if (c.saved) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(ReadBytes(dbPath_), newBytes_);
            EXPECT_EQ(dir_.Listing(), "my.kvd");
            ExpectOneBackupNotMadeMessage();
        } else {
            EXPECT_NE(failure, "");
            EXPECT_EQ(ReadBytes(dbPath_), oldBytes_);
            EXPECT_EQ(dir_.Listing(), "my.kvd wceb1.zip");
            EXPECT_TRUE(backupErrors_.empty());
        }
    }
}

// A database named like a backup slot would be archived over, and deleted, by its own ring:
// the save refuses it before anything is written.
TEST_F(DatabaseWriterTest, ADatabaseNamedLikeASlotIsRefused) {
    for (int n = 1; n <= 3; ++n) {
        const std::string path = Slot(n);
        WriteBytes(path, oldBytes_);
        kelvane::DatabaseWriter writer(path, dir_.Path(), "wceb" + std::to_string(n) + ".zip");
        InjectedFaults none;
        const std::string failure = WriteWith(writer, none);
        EXPECT_NE(failure.find("назван как резервная копия"), std::string::npos) << failure;
        EXPECT_TRUE(ReadBytes(path) == oldBytes_);
        std::filesystem::remove(path);
    }
    EXPECT_EQ(dir_.Listing(), "my.kvd");
}

// The older backups are not touched by a save that fails for want of room: only its own new
// archive makes way, and the ring keeps both previous versions.
TEST_F(DatabaseWriterTest, WantOfRoomTakesNothingButTheNewArchive) {
    WriteBytes(Slot(1), "older backup");
    WriteBytes(Slot(2), "newer backup");
    kelvane::DatabaseWriter writer(dbPath_, dir_.Path(), "my.kvd");
    InjectedFaults faults;
    faults.failCall = FirstCallOf(Op::kWrite, Op::kRenameatNoReplace);
    faults.failErrno = ENOSPC;
    EXPECT_EQ(WriteWith(writer, faults), "");
    ASSERT_EQ(faults.calls[faults.failCall], Op::kWrite);
    EXPECT_EQ(ReadBytes(dbPath_), newBytes_);
    EXPECT_EQ(dir_.Listing(), "my.kvd wceb1.zip wceb2.zip");
    EXPECT_EQ(ReadBytes(Slot(1)), "older backup");
    EXPECT_EQ(ReadBytes(Slot(2)), "newer backup");
    ExpectOneBackupNotMadeMessage();
}

// A save that goes through turns the ring as before: its archive in the gap, the oldest gone.
TEST_F(DatabaseWriterTest, ASaveThatGoesThroughFreesTheSlotAfterItsArchive) {
    WriteBytes(Slot(1), "older backup");
    WriteBytes(Slot(2), "newer backup");
    kelvane::DatabaseWriter writer(dbPath_, dir_.Path(), "my.kvd");
    InjectedFaults none;
    EXPECT_EQ(WriteWith(writer, none), "");
    EXPECT_EQ(dir_.Listing(), "my.kvd wceb2.zip wceb3.zip");
    EXPECT_EQ(ReadBytes(Slot(2)), "newer backup");
}

TEST_F(DatabaseWriterTest, AFailedBackupIsReportedAndTheSaveGoesOn) {
    kelvane::DatabaseWriter writer(dbPath_, dir_.File("no such folder/"), "my.kvd");
    InjectedFaults none;
    EXPECT_EQ(WriteWith(writer, none), "");
    ExpectOneBackupNotMadeMessage();
    EXPECT_NE(backupErrors_[0].find("wceb1.zip"), std::string::npos) << backupErrors_[0];
    EXPECT_EQ(ReadBytes(dbPath_), newBytes_);
}

// The failure is told only once the database is written: a write that fails after it says
// nothing of the backup, whose file is still the database.
TEST_F(DatabaseWriterTest, AFailedBackupIsNotToldWhenTheWriteFailsToo) {
    struct FailingRename : kelvane::FileOps {
        int Renameat(int, const char*, int, const char*) override {
            errno = EIO;
            return -1;
        }
    } failingRename;
    kelvane::DatabaseWriter writer(dbPath_, dir_.File("no such folder/"), "my.kvd");
    EXPECT_NE(WriteWith(writer, failingRename), "");
    EXPECT_TRUE(backupErrors_.empty());
    EXPECT_TRUE(ReadBytes(dbPath_) == oldBytes_);
}

// The temporary archive in the folder, or empty.
std::string TemporaryArchive(const TempDir& dir) {
    for (const std::string& name : dir.Names()) {
        if (name.starts_with(".wceb-my.kvd.") && name.ends_with(".tmp"))
            return name;
    }
    return {};
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// The archive made in the background while the run went on is the one that goes into the
// ring: the writer only moves it, and it holds the file as it was read.
TEST_F(DatabaseWriterTest, AnArchiveMadeBeforehandIsUsedWhenTheFileIsStillTheOneRead) {
    const kelvane::FileIdentity read = kelvane::CurrentIdentity(dbPath_);
    const auto prepared =
        std::make_shared<kelvane::BackgroundArchive>(dbPath_, dir_.Path(), "my.kvd", read);
    prepared->Wait();
    const std::string temporary = TemporaryArchive(dir_);
    ASSERT_NE(temporary, "") << dir_.Listing();
    EXPECT_EQ(FileMode(dir_.File(temporary)), 0600u);
    const ino_t inode = InodeOf(dir_.File(temporary));

    kelvane::DatabaseWriter writer(dbPath_, dir_.Path(), "my.kvd", prepared);
    const kelvane::FileIdentity now = kelvane::CurrentIdentity(dbPath_);
    InjectedFaults recording;
    {
        kelvane::ScopedFileOps use(recording);
        writer.Write(TestKeys(), newLines_, Report(), &now);
    }
    EXPECT_EQ(InodeOf(Slot(1)), inode) << "the archive was made again";
    EXPECT_TRUE(ReadOnlyZipMember(Slot(1)).bytes == oldBytes_);
    const auto placed =
        std::find(recording.calls.begin(), recording.calls.end(), Op::kRenameatNoReplace);
    EXPECT_NE(placed, recording.calls.end());
    EXPECT_EQ(std::find(recording.calls.begin(), placed, Op::kWrite), placed)
        << "the save wrote an archive of its own";
    EXPECT_TRUE(ReadBytes(dbPath_) == newBytes_);
    EXPECT_EQ(dir_.Listing(), "my.kvd wceb1.zip");
    EXPECT_TRUE(backupErrors_.empty());
}

// The file is another by the time of the save, or was another already when the archive was
// made: that archive is thrown away, and the file as it is now is archived instead.
TEST_F(DatabaseWriterTest, AnArchiveMadeBeforehandIsNotUsedForAnotherFile) {
    const std::string other = DatabaseBytes(DatabaseLines(SampleCards(), "other"));
    struct Case {
        const char* name;
        bool changedBeforeTheArchive;
        std::string bytesThen;
    };
    const std::vector<Case> cases = {
        {"other bytes after the archive", false, other},
        {"other bytes before the archive", true, other},
        {"the same bytes written anew", false, oldBytes_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 1; n <= 3; ++n)
            std::filesystem::remove(Slot(n));
        WriteBytes(dbPath_, oldBytes_);
        const kelvane::FileIdentity read = kelvane::CurrentIdentity(dbPath_);
        const std::string renamed = dir_.File("written anew");
        auto writeAnew = [&] {
            WriteBytes(renamed, c.bytesThen);
            std::filesystem::rename(renamed, dbPath_);
        };
        if (c.changedBeforeTheArchive)
            writeAnew();
        const auto prepared =
            std::make_shared<kelvane::BackgroundArchive>(dbPath_, dir_.Path(), "my.kvd", read);
        prepared->Wait();
        if (!c.changedBeforeTheArchive)
            writeAnew();

        kelvane::DatabaseWriter writer(dbPath_, dir_.Path(), "my.kvd", prepared);
        const kelvane::FileIdentity now = kelvane::CurrentIdentity(dbPath_);
        writer.Write(TestKeys(), newLines_, Report(), &now);
        EXPECT_TRUE(ReadOnlyZipMember(Slot(1)).bytes == c.bytesThen);
        EXPECT_EQ(dir_.Listing(), "my.kvd wceb1.zip");
        EXPECT_TRUE(backupErrors_.empty());
    }
}

// The archive made beforehand is still being made when the save comes (a large database, a
// signal soon after the first change): the cards go to disk first, and the archive into the
// ring after them, still of the file that was replaced.
TEST_F(DatabaseWriterTest, TheCardsAreOnDiskBeforeTheSaveWaitsForTheArchive) {
    std::string large(8 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteBytes(dbPath_, large);
    const kelvane::FileIdentity read = kelvane::CurrentIdentity(dbPath_);
    const auto prepared =
        std::make_shared<kelvane::BackgroundArchive>(dbPath_, dir_.Path(), "my.kvd", read);
    kelvane::DatabaseWriter writer(dbPath_, dir_.Path(), "my.kvd", prepared);

    struct Watch : InjectedFaults {
        const kelvane::BackgroundArchive* archive = nullptr;
        std::optional<bool> readyAtTheRename;
        int RenameatExchange(int fromDirFd, const char* from, int toDirFd,
                             const char* to) override {
            readyAtTheRename = archive->Ready();
            return InjectedFaults::RenameatExchange(fromDirFd, from, toDirFd, to);
        }
    } watch;
    watch.archive = prepared.get();
    {
        kelvane::ScopedFileOps use(watch);
        writer.Write(TestKeys(), newLines_, Report(), &read);
    }
    ASSERT_TRUE(watch.readyAtTheRename.has_value());
    EXPECT_FALSE(*watch.readyAtTheRename) << "the save waited for the archive";
    EXPECT_TRUE(ReadBytes(dbPath_) == newBytes_);
    EXPECT_TRUE(ReadOnlyZipMember(Slot(1)).bytes == large);
    EXPECT_EQ(dir_.Listing(), "my.kvd wceb1.zip");
    EXPECT_TRUE(backupErrors_.empty());
}

// A run that ends without saving: the archive being made is stopped and leaves nothing.
TEST_F(DatabaseWriterTest, AnArchiveMadeBeforehandAndNotUsedLeavesNothing) {
    WriteBytes(dbPath_, DatabaseBytes(DatabaseLines(ManyCards(20000), "large")));
    const kelvane::FileIdentity read = kelvane::CurrentIdentity(dbPath_);
    for (const bool waited : {false, true}) {
        SCOPED_TRACE(waited ? "finished" : "stopped while it works");
        {
            kelvane::BackgroundArchive prepared(dbPath_, dir_.Path(), "my.kvd", read);
            if (waited) {
                prepared.Wait();
                EXPECT_NE(TemporaryArchive(dir_), "");
            }
        }
        EXPECT_EQ(dir_.Listing(), "my.kvd");
    }
}

// A real medium with room for the new database but not for it and its archive as well (a
// small tmpfs; mounting one needs root, so the test is skipped otherwise).
TEST(NearlyFullDisk, TheDatabaseIsSavedAndItsArchiveGivesWay) {
    TempDir outer;
    const std::string mountPoint = outer.File("small");
    std::filesystem::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const std::string dir = mountPoint + "/";
    const std::string dbPath = dir + "my.kvd";
    const std::string oldBytes = DatabaseBytes(DatabaseLines(ManyCards(900), "old"));
    const Lines newLines = DatabaseLines(ManyCards(1000), "new");
    const std::string newBytes = DatabaseBytes(newLines);
    WriteBytes(dbPath, oldBytes);

    // How large the archive of the old file comes out, made outside the small medium.
    TempDir scratch;
    WriteBytes(scratch.File("my.kvd"), oldBytes);
    const std::size_t archiveSize = std::filesystem::file_size(
        kelvane::MakeBackup(scratch.File("my.kvd"), scratch.Path(), "my.kvd"));
    ASSERT_LT(archiveSize, newBytes.size());

    // Fill the medium until the new file and half the archive fit, not the whole archive.
    struct statvfs info {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &info), 0);
    const std::size_t room = info.f_bavail * info.f_frsize;
    const std::size_t keep = newBytes.size() + archiveSize / 2 + 8192;
    ASSERT_GT(room, keep);
    WriteBytes(dir + "filler", std::string(room - keep, 'x'));

    std::vector<std::string> backupErrors;
    kelvane::DatabaseWriter writer(dbPath, dir, "my.kvd");
    EXPECT_NO_THROW(writer.Write(TestKeys(), newLines,
                                 {[&](const std::string& e) { backupErrors.push_back(e); }, {}}));
    EXPECT_EQ(ReadBytes(dbPath), newBytes);
    ASSERT_EQ(backupErrors.size(), 1u) << "the user is told that the old version is not archived";
    EXPECT_NE(backupErrors[0].find("не сохранена в резервной копии"), std::string::npos)
        << backupErrors[0];
    EXPECT_FALSE(std::filesystem::exists(kelvane::BackupSlotPath(dir, 1)))
        << "the archive stayed, so the write cannot have had its room";
}

}  // namespace

// Backups that fail part-way, and backups damaged on their way to the disk. Before an archive
// is in its slot, any failure leaves no slot file and no temporary file, and the slots there
// were stay as they were; an archive that does not read back as the file it archives never
// reaches a slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "tests/robustness/known_databases.h"
#include "tests/robustness/zip_member.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"

namespace {

using Op = InjectedFaults::Op;

class BackupFaults : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(dbPath_, dbBytes_);
        WriteBytes(Slot(2), "slot 2");
    }

    std::string Slot(int n) const { return kelvane::BackupSlotPath(dir_.Path(), n); }

    // The error's message, or empty when the backup was made.
    std::string BackupWith(InjectedFaults& faults) {
        kelvane::ScopedFileOps use(faults);
        try {
            kelvane::MakeBackup(dbPath_, dir_.Path(), "my.kvd");
        } catch (const kelvane::IoError& e) {
            return e.what();
        }
        return {};
    }

    // After a failure: the folder as it was. After success: slot 3 holds the database, slot 1
    // is gone, slot 2 untouched, and no other file is there. Puts the folder back.
    void ExpectNothingOrAWholeSlot(const std::string& failure, const std::string& what) {
        SCOPED_TRACE(what);
        if (failure.empty()) {
            const ZipMember member = ReadOnlyZipMember(Slot(3));
            EXPECT_EQ(member.name, "my.kvd");
            EXPECT_TRUE(member.bytes == dbBytes_) << "a slot that is not the database";
            EXPECT_EQ(dir_.Listing(), "my.kvd wceb2.zip wceb3.zip");
        } else {
            EXPECT_TRUE(
                failure.starts_with("Не удалось создать резервную копию \"" + dir_.Path() + "wceb"))
                << failure;
            EXPECT_EQ(dir_.Listing(), "my.kvd wceb1.zip wceb2.zip") << "a file was left";
        }
        EXPECT_EQ(ReadBytes(Slot(2)), "slot 2");
        std::filesystem::remove(Slot(3));
        WriteBytes(Slot(1), "slot 1");
    }

    TempDir dir_;
    const std::string dbPath_ = dir_.File("my.kvd");
    const std::string dbBytes_ = DatabaseBytes(DatabaseLines(ManyCards(300), "backed up"));
};

std::vector<int> ErrnosFor(Op op) {
    switch (op) {
        case Op::kWrite:
            return {ENOSPC, EIO};
        case Op::kRenameatNoReplace:
            return {EXDEV, EACCES, EEXIST};
        default:
            return {EIO, EACCES};
    }
}

// Slots 1 and 2 there, slot 1 the older: the backup goes into slot 3 and then deletes slot 1.
TEST_F(BackupFaults, EveryCallOfABackupCanFail) {
    WriteBytes(Slot(1), "slot 1");
    InjectedFaults recorder;
    ASSERT_EQ(BackupWith(recorder), "");
    ExpectNothingOrAWholeSlot("", "undisturbed");
    const std::vector<Op> calls = recorder.calls;
    ASSERT_FALSE(calls.empty());
    int faults = 0;
    bool placed = false;
    for (std::size_t at = 0; at < calls.size(); ++at) {
        for (const int error : ErrnosFor(calls[at])) {
            InjectedFaults injected;
            injected.failCall = at;
            injected.failErrno = error;
            const std::string failure = BackupWith(injected);
            ++faults;
            // Once the archive is in its slot, what is left (flushing the folder, deleting the
            // next slot) cannot undo it; a slot that stays is healed by the next backup.
            if (placed && failure.empty() && std::filesystem::exists(Slot(1))) {
                std::filesystem::remove(Slot(1));
            }
            ExpectNothingOrAWholeSlot(failure, std::string(OpName(calls[at])) + " call " +
                                                   std::to_string(at) + " fails with errno " +
                                                   std::to_string(error));
            // A slot taken between the look and the rename: the ring is looked at again.
            const bool lookedAgain = calls[at] == Op::kRenameatNoReplace && error == EEXIST;
            if (lookedAgain) {
                EXPECT_EQ(failure, "");
            } else if (!placed) {
                EXPECT_NE(failure, "")
                    << "a failure before the rename was not reported: " << OpName(calls[at])
                    << " call " << at;
            }
        }
        placed = placed || calls[at] == Op::kRenameatNoReplace;
    }
    EXPECT_TRUE(placed) << "the archive must reach its slot by a rename";
    std::cout << "faults injected: " << faults << "\n";
}

// Each look at the slots (before the archive is made, and again before it is placed) that
// fails: no backup, the slots as they were, no archive left behind.
TEST_F(BackupFaults, ALookAtTheSlotsThatFailsTouchesNoSlot) {
    WriteBytes(Slot(1), "slot 1");
    InjectedFaults recorder;
    ASSERT_EQ(BackupWith(recorder), "");
    ExpectNothingOrAWholeSlot("", "undisturbed");
    const auto placed =
        std::find(recorder.calls.begin(), recorder.calls.end(), Op::kRenameatNoReplace);
    ASSERT_NE(placed, recorder.calls.end());
    int looks = 0;
    for (auto at = recorder.calls.begin(); at != placed; ++at) {
        if (*at != Op::kFstatat)
            continue;
        ++looks;
        for (const int error : {EIO, EACCES}) {
            InjectedFaults faults;
            faults.failCall = static_cast<std::size_t>(at - recorder.calls.begin());
            faults.failErrno = error;
            const std::string failure = BackupWith(faults);
            EXPECT_NE(failure.find("Не удалось проверить файл \"" + dir_.Path() + "wceb"),
                      std::string::npos)
                << failure;
            ExpectNothingOrAWholeSlot(failure, "look " + std::to_string(looks) +
                                                   " fails with errno " + std::to_string(error));
        }
    }
    EXPECT_EQ(looks, 6) << "three slots looked at before the archive is made and again after";
}

// A medium that damages one byte of the archive as it is written: the archive read back is
// not the file, so it never becomes a slot. A damaged byte the archive does not depend on (a
// time stamp, an attribute) leaves an archive that still gives the file exactly.
TEST_F(BackupFaults, AnArchiveDamagedOnTheWayIsCaughtBeforeItIsASlot) {
    WriteBytes(Slot(1), "slot 1");
    InjectedFaults recorder;
    ASSERT_EQ(BackupWith(recorder), "");
    const std::size_t archiveSize = recorder.bytesWritten;
    ExpectNothingOrAWholeSlot("", "undisturbed");
    ASSERT_GT(archiveSize, 200u);

    int caught = 0;
    int harmless = 0;
    const std::size_t step = archiveSize / 150 + 1;
    for (std::size_t at = 0; at < archiveSize; at += step) {
        InjectedFaults damaging;
        damaging.damageByteAt = at;
        const std::string failure = BackupWith(damaging);
        (failure.empty() ? harmless : caught) += 1;
        ExpectNothingOrAWholeSlot(failure, "byte " + std::to_string(at) + " of " +
                                               std::to_string(archiveSize) + " damaged");
    }
    // The compressed data is nearly all of the archive: its every byte counts.
    for (const std::size_t at : {archiveSize / 3, archiveSize / 2, archiveSize * 2 / 3}) {
        InjectedFaults damaging;
        damaging.damageByteAt = at;
        const std::string failure = BackupWith(damaging);
        EXPECT_NE(failure, "") << "damage at byte " << at << " was not caught";
        ExpectNothingOrAWholeSlot(failure, "byte " + std::to_string(at) + " damaged");
    }
    EXPECT_GT(caught, 100);
    std::cout << "damaged archives: " << caught << " caught, " << harmless
              << " still giving the file\n";
}

}  // namespace

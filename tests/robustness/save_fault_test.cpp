// Saves that fail part-way. Every system call of a save is made to fail in turn, and writes
// fail at every few bytes, in short pieces or whole: each time the previous database must be
// intact byte for byte, no temporary file may be left, and the failure must reach the caller
// as an IoError with a message. A save reported as done must really have written the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "tests/robustness/known_databases.h"
#include "tests/robustness/zip_member.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"

namespace {

using Op = InjectedFaults::Op;

// The outcome of one save; message keeps the exception's text and stays empty after a success.
struct SaveResult {
    bool failed = false;
    std::string message;
};

// Each test starts with the old bytes on disk and tries to save newLines_ over them. SaveWith runs
// a save under the given faults and turns an exception into a SaveResult; ExpectOldOrNew holds the
// disk against that result and restores the old file, so that one case does not affect the next.
class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(dbPath_, oldBytes_); }

    void TearDown() override { std::cout << "faults injected: " << faultsInjected_ << "\n"; }

    SaveResult SaveWith(InjectedFaults& faults, const std::string& path) {
        ++faultsInjected_;
        SaveResult result;
        // Must stand before the save and outlive it: WriteDatabase has no parameter for file
        // operations, so this is how the faults reach it.
        kelvane::ScopedFileOps use(faults);
        try {
            kelvane::WriteDatabase(path, TestKeys(), newLines_);
        } catch (const kelvane::IoError& e) {
            result = {true, e.what()};
        } catch (const std::exception& e) {
            // A wrong exception type fails the test, but still counts as a failed save so that the
            // disk is checked too.
            ADD_FAILURE() << "not an IoError: " << e.what();
            result = {true, e.what()};
        }
        return result;
    }

    // The database is the old file after a failure and the new one after success; the
    // directory holds exactly what it held before. Puts the old file back for the next case.
    void ExpectOldOrNew(const SaveResult& result, bool mustFail, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(dir_.Names(), names_) << "a temporary file was left";
        const std::string now = ReadBytes(dbPath_);
        if (mustFail) {
            EXPECT_TRUE(result.failed) << "a failed save was reported as done";
        }
        if (result.failed) {
            EXPECT_FALSE(result.message.empty());
            // After a failure the old bytes are expected. With mustFail false the new ones pass as
            // well, because the fault may have struck after the rename.
            EXPECT_TRUE(now == oldBytes_ || (!mustFail && now == newBytes_))
                << "the database was damaged: " << now.size() << " bytes";
        } else {
            EXPECT_EQ(now, newBytes_) << "a save reported as done did not write the file";
        }
        // Also reached when an expectation above failed, since EXPECT does not leave the function;
        // later cases then still start from the old file.
        if (now != oldBytes_) {
            WriteBytes(dbPath_, oldBytes_);
        }
    }

    // The calls one undisturbed save makes, with writes of at most chunk bytes.
    std::vector<Op> CallsOfOneSave(std::size_t chunk, const std::string& path) {
        // Only the chunk is set, so no call fails. The positions in the recorded list serve as
        // failCall later, which works only with the same chunk and path: the chunk decides how
        // many writes there are.
        InjectedFaults recorder;
        recorder.maxBytesPerWrite = chunk;
        const SaveResult result = SaveWith(recorder, path);
        EXPECT_FALSE(result.failed) << result.message;
        WriteBytes(dbPath_, oldBytes_);
        return recorder.calls;
    }

    // Members are initialised in the order they are declared: dir_ must precede dbPath_, and
    // newLines_ must precede newBytes_.
    TempDir dir_;
    const std::string dbPath_ = dir_.Path() + "my.kvd";
    const std::string oldBytes_ = DatabaseBytes(DatabaseLines(SampleCards(), "old"));
    const Lines newLines_ = DatabaseLines(ManyCards(3), "new");
    const std::string newBytes_ = DatabaseBytes(newLines_);
    // What the directory must hold after a save. Compared as a vector, so the order counts; a test
    // that adds files has to list them here.
    std::vector<std::string> names_{"my.kvd"};
    std::size_t faultsInjected_ = 0;
};

// The errors to try for one operation, each in a save of its own: a recorded write leads to four
// saves. EINTR is left out for writes because it calls for a retry and has its own test.
std::vector<int> ErrnosFor(Op op) {
    switch (op) {
        case Op::kOpen:
        case Op::kOpenat:
            return {ENOSPC, EACCES, EMFILE, EROFS};
        case Op::kFstat:
        case Op::kFstatat:
            return {EIO, EOVERFLOW};
        case Op::kReadlinkat:
            return {EIO, EACCES};
        case Op::kRead:
            return {EIO};
        case Op::kWrite:
            return {ENOSPC, EIO, EDQUOT, EFBIG};
        case Op::kFsync:
            return {EIO, ENOSPC};
        case Op::kFchmod:
        case Op::kFchmodat:
            return {EPERM, EROFS};
        case Op::kLseek:
            return {EIO};
        case Op::kMkdirat:
            return {ENOSPC, EACCES, EROFS};
        case Op::kListDirectory:
            return {EIO, EMFILE};
        case Op::kClose:
            return {EIO, ENOSPC};
        case Op::kRenameat:
            return {EXDEV, EACCES, ENOSPC, EBUSY};
        case Op::kRenameatNoReplace:
            return {EXDEV, EACCES, ENOSPC, EEXIST};
        case Op::kUnlinkat:
            return {EBUSY};
        case Op::kRenameatExchange:
            return {EXDEV, EACCES, ENOSPC, EINVAL};
        case Op::kLinkat:
            return {EPERM, EMLINK, ENOSPC};
    }
    // An operation with an empty list is passed over by the loop over errors.
    return {};
}

// Directly and through the user's own link, whose steps (looking at the link, reading it,
// opening the directory it leads to) can fail as well.
TEST_F(SaveFaults, EveryCallOfASaveCanFail) {
    const std::string linkPath = dir_.Path() + "link.kvd";
    // The relative target is resolved from the link's own directory, so it leads to dbPath_.
    std::filesystem::create_symlink("my.kvd", linkPath);
    names_ = {"link.kvd", "my.kvd"};
    for (const std::string& path : {dbPath_, linkPath}) {
        // Whole writes first, then pieces of 64 bytes, so that a fault can also strike between two
        // pieces of the file.
        for (std::size_t chunk : {InjectedFaults::kNever, std::size_t{64}}) {
            const std::vector<Op> calls = CallsOfOneSave(chunk, path);
            ASSERT_FALSE(calls.empty());
            bool renamed = false;
            // Up to the fault, a new save repeats the recorded calls, so position at meets the
            // same operation again.
            for (std::size_t at = 0; at < calls.size(); ++at) {
                for (int error : ErrnosFor(calls[at])) {
                    InjectedFaults faults;
                    faults.maxBytesPerWrite = chunk;
                    faults.failCall = at;
                    faults.failErrno = error;
                    const SaveResult result = SaveWith(faults, path);
                    // Once the new file has replaced the old one, a failure left over can only
                    // concern the flush of the directory; the file is whole either way.
                    ExpectOldOrNew(result, !renamed,
                                   path + ": " + OpName(calls[at]) + " call " + std::to_string(at) +
                                       " fails with errno " + std::to_string(error) + ", chunk " +
                                       std::to_string(chunk));
                }
                // Updated only after all errors of this call, so the rename itself must still fail
                // the save. If kRenameat is call 6, calls 0 to 6 must fail and from 7 on either
                // outcome is accepted.
                renamed = renamed || calls[at] == Op::kRenameat;
            }
            EXPECT_TRUE(renamed) << "a save must replace the file by a rename";
            EXPECT_TRUE(std::filesystem::is_symlink(linkPath));
        }
    }
}

TEST_F(SaveFaults, WritesFailingAtEveryFewBytesLeaveTheOldFile) {
    for (std::size_t chunk : {InjectedFaults::kNever, std::size_t{1}, std::size_t{13}}) {
        for (int error : {ENOSPC, EIO}) {
            // The budget stays below the full size, so the last bytes can't be written and the
            // save must fail; at 0 the very first write fails. With chunk 13 and budget 21, the
            // writes pass 13 and 8 bytes, then fail.
            for (std::size_t after = 0; after < newBytes_.size(); after += 3) {
                InjectedFaults faults;
                faults.maxBytesPerWrite = chunk;
                faults.failAfterBytes = after;
                faults.writeErrno = error;
                const SaveResult result = SaveWith(faults, dbPath_);
                ExpectOldOrNew(result, true,
                               "writes fail after " + std::to_string(after) + " bytes, errno " +
                                   std::to_string(error) + ", chunk " + std::to_string(chunk));
            }
        }
    }
}

TEST_F(SaveFaults, ShortAndInterruptedWritesStillSaveEveryByte) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{8}}) {
        InjectedFaults faults;
        faults.maxBytesPerWrite = chunk;
        ExpectOldOrNew(SaveWith(faults, dbPath_), false, "chunk " + std::to_string(chunk));
    }
    // Pieces of 5 bytes give many write calls, and each is interrupted once, in a save of its own.
    const std::vector<Op> calls = CallsOfOneSave(5, dbPath_);
    for (std::size_t at = 0; at < calls.size(); ++at) {
        if (calls[at] != Op::kWrite) {
            continue;
        }
        InjectedFaults faults;
        faults.maxBytesPerWrite = 5;
        faults.failCall = at;
        // Only the call at position at fails; the retry is recorded as at + 1 and goes through.
        faults.failErrno = EINTR;
        const SaveResult result = SaveWith(faults, dbPath_);
        // Checked separately because ExpectOldOrNew, with mustFail false, would accept a failure
        // too.
        EXPECT_FALSE(result.failed) << "an interrupted write is no failure: " << result.message;
        ExpectOldOrNew(result, false, "write call " + std::to_string(at) + " interrupted");
    }
}

TEST_F(SaveFaults, AWriteThatWritesNothingEndsTheSave) {
    InjectedFaults faults;
    // Each write returns 0, which is neither progress nor an error. A save that keeps retrying is
    // ended by an injected EIO and also fails, so spun is what tells it from one that gave up by
    // itself.
    faults.writeNothing = true;
    ExpectOldOrNew(SaveWith(faults, dbPath_), true, "writes write nothing");
    EXPECT_FALSE(faults.spun) << "the save retried a write that wrote nothing without end";
}

TEST_F(SaveFaults, ASymbolicLinkStaysALinkAndItsTargetIntact) {
    // The target lies in a second directory, so a temporary file left beside the link or beside
    // the target is noticed.
    TempDir targetDir;
    const std::string target = targetDir.Path() + "real.kvd";
    WriteBytes(target, oldBytes_);
    // SetUp put a regular file here, and create_symlink fails when the name is taken.
    std::filesystem::remove(dbPath_);
    std::filesystem::create_symlink(target, dbPath_);
    for (std::size_t after = 0; after < newBytes_.size(); after += 17) {
        InjectedFaults faults;
        faults.failAfterBytes = after;
        faults.writeErrno = ENOSPC;
        const SaveResult result = SaveWith(faults, dbPath_);
        SCOPED_TRACE("writes fail after " + std::to_string(after) + " bytes");
        EXPECT_TRUE(result.failed);
        EXPECT_TRUE(std::filesystem::is_symlink(dbPath_));
        EXPECT_EQ(ReadBytes(target), oldBytes_);
        EXPECT_EQ(dir_.Names(), names_);
        EXPECT_EQ(targetDir.Names(), std::vector<std::string>{"real.kvd"});
    }
    // Without faults the same save through the link succeeds and changes the target, so the
    // failures above came from the injected errors.
    InjectedFaults none;
    EXPECT_FALSE(SaveWith(none, dbPath_).failed);
    EXPECT_TRUE(std::filesystem::is_symlink(dbPath_));
    EXPECT_EQ(ReadBytes(target), newBytes_);
}

// The shut-down order: the backup of the file on disk, then the save that fails.
TEST_F(SaveFaults, TheBackupOfAFailedSaveIsCompleteAndOtherSlotsUntouched) {
    const std::string slot1 = kelvane::BackupSlotPath(dir_.Path(), 1);
    const std::string slot2 = kelvane::BackupSlotPath(dir_.Path(), 2);
    // This first backup fills slot 1, whose bytes are kept for comparison; the ones in the loop go
    // to slot 2.
    kelvane::MakeBackup(dbPath_, dir_.Path(), "my.kvd");
    const std::string slot1Bytes = ReadBytes(slot1);
    names_ = {"my.kvd", "wceb1.zip", "wceb2.zip"};
    for (std::size_t after = 0; after < newBytes_.size(); after += 29) {
        SCOPED_TRACE("writes fail after " + std::to_string(after) + " bytes");
        // Made outside SaveWith, so the injected faults strike the save alone.
        kelvane::MakeBackup(dbPath_, dir_.Path(), "my.kvd");
        InjectedFaults faults;
        faults.failAfterBytes = after;
        faults.writeErrno = ENOSPC;
        ExpectOldOrNew(SaveWith(faults, dbPath_), true, "save after backup");
        const ZipMember member = ReadOnlyZipMember(slot2);
        EXPECT_EQ(member.name, "my.kvd");
        EXPECT_EQ(member.bytes, oldBytes_);
        EXPECT_EQ(ReadBytes(slot1), slot1Bytes);
        // Empties the slot so that the next round's backup lands there again and slot 1 stays as
        // it was.
        std::filesystem::remove(slot2);
    }
}

}  // namespace

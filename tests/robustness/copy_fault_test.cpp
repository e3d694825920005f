// The rescue copies of a run's cards and the notices that tell the next start where they went,
// failing part-way: a copy that cannot be written in one place goes whole into the next, and
// the notices already kept stay readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "store/card_text.h"
#include "store/database_copy.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "store/notice_file.h"
#include "tests/robustness/known_databases.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Op = InjectedFaults::Op;

const std::vector<int> kErrnos = {EIO, ENOSPC, EACCES};

// The files in dir, hidden ones too; folders are not counted.
std::size_t FilesIn(const std::string& dir) {
    std::error_code error;
    if (!fs::is_directory(dir, error))
        return 0;
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        count += entry.is_directory() ? 0 : 1;
    return count;
}

// Beside the database, or (when that folder is gone) in a data folder made for it, else
// beside the program.
class RescueCopyFaults : public ::testing::Test {
protected:
    struct Outcome {
        std::string path;     // the copy written; empty when none was
        std::string failure;  // the IoError's message
    };

    std::vector<kelvane::CopyPlace> Places(const TempDir& root, bool dbDirThere) const {
        if (dbDirThere)
            fs::create_directory(root.File("db"));
        return {
            {root.File("db/"), false}, {root.File("data/kelvane/"), true}, {root.Path(), false}};
    }

    Outcome CopyWith(InjectedFaults& faults, const std::vector<kelvane::CopyPlace>& places) {
        kelvane::ScopedFileOps use(faults);
        try {
            return {kelvane::WriteCopyInFirstPlace(places, "my.kvd", TestKeys(), lines_, when_),
                    {}};
        } catch (const kelvane::IoError& e) {
            return {{}, e.what()};
        }
    }

    // The copy holds the run's cards, and the places it did not go to hold nothing of it.
    void ExpectOneWholeCopy(const Outcome& outcome, const std::vector<kelvane::CopyPlace>& places,
                            const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_NE(outcome.path, "") << outcome.failure;
        Lines read;
        ASSERT_TRUE(kelvane::ReadDatabase(outcome.path, TestKeys(), read));
        Cards karts;
        kelvane::ParseCards(read, karts);
        EXPECT_EQ(karts, cards_);
        for (const kelvane::CopyPlace& place : places) {
            const bool holdsIt = outcome.path.starts_with(place.dir) &&
                                 outcome.path.find('/', place.dir.size()) == std::string::npos;
            EXPECT_EQ(FilesIn(place.dir), holdsIt ? 1u : 0u) << place.dir;
        }
    }

    // Every call of a copy that gets through, failed in turn: the copy goes whole somewhere.
    void SweepEveryCall(bool dbDirThere) {
        InjectedFaults recorder;
        {
            const TempDir root;
            const std::vector<kelvane::CopyPlace> places = Places(root, dbDirThere);
            ExpectOneWholeCopy(CopyWith(recorder, places), places, "undisturbed");
        }
        ASSERT_GT(recorder.calls.size(), 5u);
        for (std::size_t at = 0; at < recorder.calls.size(); ++at) {
            for (const int error : kErrnos) {
                const TempDir root;
                const std::vector<kelvane::CopyPlace> places = Places(root, dbDirThere);
                InjectedFaults faults;
                faults.failCall = at;
                faults.failErrno = error;
                ExpectOneWholeCopy(CopyWith(faults, places), places,
                                   std::string(OpName(recorder.calls[at])) + " call " +
                                       std::to_string(at) + " fails with errno " +
                                       std::to_string(error));
            }
        }
    }

    const Cards cards_ = SampleCards();
    const Lines lines_ = DatabaseLines(cards_, "copy");
    const std::time_t when_ = std::time(nullptr);
};

TEST_F(RescueCopyFaults, EveryCallOfACopyBesideTheDatabaseCanFail) {
    SweepEveryCall(true);
}

TEST_F(RescueCopyFaults, EveryCallOfACopyInAFolderMadeForItCanFail) {
    SweepEveryCall(false);
}

// No place takes it: the failure names them all, and no place keeps a file.
TEST_F(RescueCopyFaults, NoPlaceThatTakesItIsToldAndLeavesNothing) {
    const TempDir root;
    const std::vector<kelvane::CopyPlace> places = Places(root, true);
    InjectedFaults faults;
    faults.failEvery[Op::kWrite] = ENOSPC;
    const Outcome outcome = CopyWith(faults, places);
    EXPECT_EQ(outcome.path, "");
    for (const kelvane::CopyPlace& place : places)
        EXPECT_NE(outcome.failure.find(place.dir), std::string::npos) << outcome.failure;
    for (const kelvane::CopyPlace& place : places)
        EXPECT_EQ(FilesIn(place.dir), 0u) << place.dir;
}

class NoticeFaults : public ::testing::Test {
protected:
    void SetUp() override {
        kelvane::AppendNotice(path_, "первое");
        kelvane::AppendNotice(path_, "второе");
    }

    const std::vector<std::string> kept_ = {"первое", "второе"};
    const TempDir dir_;
    const std::string path_ = kelvane::NoticePath(dir_.Path());
};

// A notice that cannot be added is told by an IoError; those kept before stay as they were.
TEST_F(NoticeFaults, AnAddThatFailsKeepsTheNoticesThere) {
    InjectedFaults recorder;
    {
        kelvane::ScopedFileOps use(recorder);
        kelvane::AppendNotice(dir_.File("other notice"), "третье");
    }
    ASSERT_FALSE(recorder.calls.empty());
    for (std::size_t at = 0; at < recorder.calls.size(); ++at) {
        for (const int error : kErrnos) {
            SCOPED_TRACE(std::string(OpName(recorder.calls[at])) + " call " + std::to_string(at) +
                         " fails with errno " + std::to_string(error));
            InjectedFaults faults;
            faults.failCall = at;
            faults.failErrno = error;
            {
                kelvane::ScopedFileOps use(faults);
                EXPECT_THROW(kelvane::AppendNotice(path_, "третье"), kelvane::IoError);
            }
            EXPECT_EQ(kelvane::ReadNotices(path_), kept_);
        }
    }
}

// The file cannot be read or removed: the notices are still there for the next start.
TEST_F(NoticeFaults, AReadOrARemovalThatFailsLosesNoNotice) {
    for (const Op op : {Op::kOpenat, Op::kFstat, Op::kRead, Op::kUnlinkat}) {
        SCOPED_TRACE(OpName(op));
        InjectedFaults faults;
        faults.failEvery[op] = EIO;
        {
            kelvane::ScopedFileOps use(faults);
            if (op == Op::kUnlinkat)
                kelvane::RemoveNotices(path_);
            else
                EXPECT_TRUE(kelvane::ReadNotices(path_).empty());
        }
        EXPECT_NE(std::find(faults.calls.begin(), faults.calls.end(), op), faults.calls.end());
        EXPECT_EQ(kelvane::ReadNotices(path_), kept_);
    }
}

}  // namespace

// A save replaces only the version of the database it looked at: another program's version
// put in place between the look and the rename stays, and the save says so, whether the file
// system can exchange two names, only link, or neither.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "store/cipher.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_identity.h"
#include "store/file_ops.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_dir.h"

namespace {

Lines WithCheckLines(Lines lines) {
    kelvane::AddCheckLines(lines);
    return lines;
}

enum class FileSystem { kExchanges, kLinksOnly, kNeither };

// The real calls, with another program replacing the database by a rename at the moment the
// save flushes its new file: after the save's look, before its rename.
class ReplacedMeanwhile : public InjectedFaults {
public:
    ReplacedMeanwhile(FileSystem fileSystem, std::string path, std::string otherBytes)
        : path_(std::move(path)), otherBytes_(std::move(otherBytes)) {
        if (fileSystem != FileSystem::kExchanges)
            failEvery[Op::kRenameatExchange] = EINVAL;
        if (fileSystem == FileSystem::kNeither)
            failEvery[Op::kLinkat] = EPERM;
    }

    bool replace = true;

    int Fsync(int fd) override {
        if (replace && !replaced_) {
            replaced_ = true;
            WriteBytes(path_ + ".other", otherBytes_);
            EXPECT_EQ(std::rename((path_ + ".other").c_str(), path_.c_str()), 0);
        }
        return InjectedFaults::Fsync(fd);
    }

private:
    std::string path_;
    std::string otherBytes_;
    bool replaced_ = false;
};

class CheckedReplace : public ::testing::TestWithParam<FileSystem> {
protected:
    void SetUp() override {
        kelvane::WriteDatabase(path_, keys_, WithCheckLines({"old"}));
        look_ = kelvane::CurrentIdentity(path_);
    }

    TempDir dir_;
    const std::string path_ = dir_.File("my.kvd");
    const Keys keys_ = kelvane::DeriveKeys("secret");
    const Lines newLines_ = WithCheckLines({"new"});
    kelvane::FileIdentity look_;
};

TEST_P(CheckedReplace, AVersionPutInPlaceAfterTheLookStaysAndTheSaveSaysSo) {
    ReplacedMeanwhile other(GetParam(), path_, "another program's version");
    {
        kelvane::ScopedFileOps use(other);
        EXPECT_THROW(kelvane::WriteDatabase(path_, keys_, newLines_, &look_),
                     kelvane::FileChangedError);
    }
    EXPECT_EQ(ReadBytes(path_), "another program's version");
    EXPECT_EQ(dir_.Listing(), "my.kvd") << "no temporary file is left";
}

TEST_P(CheckedReplace, TheVersionLookedAtIsReplaced) {
    ReplacedMeanwhile nobody(GetParam(), path_, "");
    nobody.replace = false;
    {
        kelvane::ScopedFileOps use(nobody);
        kelvane::WriteDatabase(path_, keys_, newLines_, &look_);
    }
    Lines read;
    ASSERT_TRUE(kelvane::ReadDatabase(path_, keys_, read));
    EXPECT_EQ(read, Lines{"new"});
    EXPECT_EQ(dir_.Listing(), "my.kvd");
}

// There was no file at the look: one that appears meanwhile is not replaced either.
TEST_P(CheckedReplace, AFileThatAppearedMeanwhileStays) {
    const std::string fresh = dir_.File("new.kvd");
    const kelvane::FileIdentity none = kelvane::CurrentIdentity(fresh);
    ASSERT_FALSE(none.exists);
    ReplacedMeanwhile other(GetParam(), fresh, "appeared");
    {
        kelvane::ScopedFileOps use(other);
        EXPECT_THROW(kelvane::WriteDatabase(fresh, keys_, newLines_, &none),
                     kelvane::FileChangedError);
    }
    EXPECT_EQ(ReadBytes(fresh), "appeared");
    EXPECT_EQ(dir_.Listing(), "my.kvd new.kvd");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CheckedReplace,
                         ::testing::Values(FileSystem::kExchanges, FileSystem::kLinksOnly,
                                           FileSystem::kNeither),
                         [](const ::testing::TestParamInfo<FileSystem>& fileSystem) {
                             switch (fileSystem.param) {
                                 case FileSystem::kExchanges:
                                     return "Exchanges";
                                 case FileSystem::kLinksOnly:
                                     return "LinksOnly";
                                 case FileSystem::kNeither:
                                     return "Neither";
                             }
                             return "";
                         });

}  // namespace

// Files planted at the names of the database's locks (by another user, or left by anything
// else) never hold the program up: a FIFO, a link to a device or another user's file at every
// lock name, the locks' own and the ones beside the database that earlier versions used. The
// run starts without asking, ends by SIGTERM within seconds, and its edit is saved.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "mainwindow/database_lock.h"
#include "store/card_text.h"
#include "store/lock_file.h"
#include "store/lock_folder.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/probe_run.h"
#include "toolkit/message_box.h"
#include "toolkit/tool_button.h"

namespace {

namespace fs = std::filesystem;

enum class Plant { kFifo, kLinkToDevice, kOtherUsersFile };

// A user the tests' files may be given to when they run as root.
constexpr uid_t kOtherUser = 65534;

class PlantedLockTest : public MainWindowFixture, public ::testing::WithParamInterface<Plant> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        runtimeBefore_ = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");  // the case where the lock once went beside the database
        WriteSettings(DefaultDbPath());
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    }
    void TearDown() override {
        if (!runtimeBefore_.isNull())
            qputenv("XDG_RUNTIME_DIR", runtimeBefore_);
        MainWindowFixture::TearDown();
    }

    std::vector<std::string> LockNames() const {
        const std::string lock = DatabaseLock::PathFor(DefaultDbPath()).toStdString();
        const std::string beside = ExeDir() + ".my.kvd.lock";
        return {lock, lock + ".save", beside, beside + ".save"};
    }

    // Plants at every lock name; false when the kind cannot be made here.
    bool PlantEverywhere(Plant plant) {
        for (const std::string& path : LockNames()) {
            switch (plant) {
                case Plant::kFifo:
                    EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0) << path;
                    break;
                case Plant::kLinkToDevice:
                    fs::create_symlink("/dev/zero", path);
                    break;
                case Plant::kOtherUsersFile:
                    if (::geteuid() != 0)
                        return false;
                    // The pid of a live process: a stale-pid guess would take it as held.
                    WriteBytes(path, std::to_string(::getpid()) + "\n");
                    EXPECT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
                    break;
            }
        }
        return true;
    }

    QByteArray runtimeBefore_;
};

TEST_P(PlantedLockTest, TheRunStartsEndsBySignalAndSavesItsEdit) {
    if (!PlantEverywhere(GetParam()))
        GTEST_SKIP() << "another user's file can only be planted by root";
    ProbeRun probe(ExeDir(), "secret", {}, DataHome());
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    probe.Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitFinished()) << probe.Errors().toStdString();
    EXPECT_EQ(probe.Process().exitCode(), 0);
    EXPECT_EQ(probe.BoxesShown(), 0) << "no \"already open\" question";
    Cards edited = SampleCards();
    kelvane::AppendCard(edited, 0);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), edited) << probe.Errors().toStdString();
    EXPECT_TRUE(probe.Errors().contains("без блокировки")) << probe.Errors().toStdString();
}

// In the window itself: no question at the start, and the close saves as usual.
TEST_P(PlantedLockTest, TheWindowOpensWithoutAskingAndSavesAtTheClose) {
    if (!PlantEverywhere(GetParam()))
        GTEST_SKIP() << "another user's file can only be planted by root";
    Start("secret");
    EXPECT_TRUE(kt::MessageBoxScript::ShownBoxes().empty());
    ASSERT_TRUE(form->isEnabled());
    form->ToolButton1->click();
    Exit();
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
}

// Another window holds the save lock and never lets go (it hangs, say): an end by a signal waits
// for it only briefly, then saves without it.
TEST_F(PlantedLockTest, AnEndDoesNotWaitLongForAnotherWindowsSave) {
    const kelvane::LockFolder folder = kelvane::OpenLockFolder();
    const std::string name = kelvane::LockNameFor(DefaultDbPath()) + ".save";
    kelvane::LockFile held(folder.dir, name, folder.path + name);
    ASSERT_EQ(held.TryTake(), kelvane::LockFile::Outcome::kTaken);
    ProbeRun probe(ExeDir(), "secret", {}, DataHome());
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    probe.Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitFinished()) << probe.Errors().toStdString();
    EXPECT_EQ(probe.Process().exitCode(), 0);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_TRUE(probe.Errors().contains("не дождавшись")) << probe.Errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedLockTest,
                         ::testing::Values(Plant::kFifo, Plant::kLinkToDevice,
                                           Plant::kOtherUsersFile),
                         [](const ::testing::TestParamInfo<Plant>& plant) {
                             switch (plant.param) {
                                 case Plant::kFifo:
                                     return "Fifo";
                                 case Plant::kLinkToDevice:
                                     return "LinkToDevZero";
                                 case Plant::kOtherUsersFile:
                                     return "OtherUsersFile";
                             }
                             return "";
                         });

}  // namespace

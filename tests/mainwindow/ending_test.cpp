// Ends nobody can answer, in real processes of the program (lifecycle_probe.cpp): a signal
// saves without any box, also while a dialog or a box is open, and never loses the cards,
// whether another program changed the file, the write fails or two runs end together.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mainwindow/database_lock.h"
#include "store/backup.h"
#include "store/card_text.h"
#include "store/notice_file.h"
#include "tests/mainwindow/failing_save.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/probe_run.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"

namespace {

namespace fs = std::filesystem;

// The cards after the probe's change: a section added, named name when one is given.
Cards WithSection(Cards karts, const std::string& name) {
    kelvane::AppendCard(karts, 0);
    if (!name.empty())
        karts.back().name = name;
    return karts;
}

class EndingTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        WriteSettings(DefaultDbPath());
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    }

    ProbeRun Probe(const QStringList& options = {}) {
        return ProbeRun(ExeDir(), "secret", options, DataHome());
    }

    std::vector<std::string> Copies() const {
        std::vector<std::string> copies;
        for (const auto& entry : fs::directory_iterator(ExeDir())) {
            if (entry.path().filename().string().starts_with("my (копия "))
                copies.push_back(entry.path().string());
        }
        return copies;
    }

    std::vector<std::string> Notices() const {
        return kelvane::ReadNotices(kelvane::NoticePath(ExeDir()));
    }

    // Ended by SIGTERM: a normal exit, the shut-down sequence once, and no box.
    static void EndBySignal(ProbeRun& probe) {
        probe.Signal(SIGTERM);
        ASSERT_TRUE(probe.WaitFinished());
        EXPECT_EQ(probe.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.Process().exitCode(), 0);
        EXPECT_EQ(probe.Output().count("destroyed"), 1) << probe.Output().toStdString();
        EXPECT_EQ(probe.BoxesShown(), 0) << probe.Output().toStdString();
    }

    const Cards edited_ = WithSection(SampleCards(), "");
};

TEST_F(EndingTest, AFileChangedUnderTheRunningProgramIsKeptAndTheCardsGoBesideIt) {
    ProbeRun probe = Probe();
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    WriteDatabaseFile(DefaultDbPath(), {{0, 1, "Другая версия", {}, "", false}}, "secret");
    const std::string other = ReadBytes(DefaultDbPath());
    EndBySignal(probe);

    EXPECT_EQ(ReadBytes(DefaultDbPath()), other);
    const std::vector<std::string> copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadDatabaseFile(copies[0], "secret"), edited_);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_NE(Notices()[0].find(copies[0]), std::string::npos);
    EXPECT_TRUE(probe.Errors().contains(QByteArray::fromStdString(copies[0])))
        << probe.Errors().toStdString();
    EXPECT_FALSE(Exists(kelvane::BackupSlotPath(ExeDir(), 1)));
}

TEST_F(EndingTest, AWriteFailingAtAnyStepLeavesAReadableCopyAndNoBox) {
    const std::string database = ReadBytes(DefaultDbPath());
    for (const FailingSave::Step step : FailingSave::kSteps) {
        SCOPED_TRACE(FailingSave::NameOf(step));
        for (const std::string& copy : Copies())
            fs::remove(copy);
        kelvane::RemoveNotices(kelvane::NoticePath(ExeDir()));
        ProbeRun probe =
            Probe({QStringLiteral("--fail"), QString::fromUtf8(FailingSave::NameOf(step))});
        ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
        EndBySignal(probe);

        EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
        const std::vector<std::string> copies = Copies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(ReadDatabaseFile(copies[0], "secret"), edited_);
        EXPECT_TRUE(probe.Errors().contains("Не удалось сохранить базу в файл"))
            << probe.Errors().toStdString();
        ASSERT_EQ(Notices().size(), 1u);
        EXPECT_NE(Notices()[0].find(copies[0]), std::string::npos);
    }
}

// A logout ends both windows of one database at the same moment: the first to save replaces
// the file, the second finds it changed and keeps its cards beside it. The second is ended
// while the first is in the middle of its save (a slow flush), after the first looked at the
// file and before it replaced it.
TEST_F(EndingTest, TwoRunsEndedTogetherKeepBothEdits) {
    ProbeRun first = Probe(
        {QStringLiteral("--name"), QStringLiteral("Первое окно"), QStringLiteral("--slow-save")});
    ASSERT_TRUE(first.WaitReady()) << first.Errors().toStdString();
    ProbeRun second = Probe(
        {QStringLiteral("--name"), QStringLiteral("Второе окно"), QStringLiteral("--open-anyway")});
    ASSERT_TRUE(second.WaitReady()) << second.Errors().toStdString();
    first.Signal(SIGTERM);
    ASSERT_TRUE(first.WaitFor("saving"));
    second.Signal(SIGTERM);
    ASSERT_TRUE(first.WaitFinished());
    ASSERT_TRUE(second.WaitFinished());
    EXPECT_EQ(first.BoxesShown(), 0);
    EXPECT_EQ(second.BoxesShown(), 1) << "only the question at its start";

    const Cards firstCards = WithSection(SampleCards(), "Первое окно");
    const Cards secondCards = WithSection(SampleCards(), "Второе окно");
    const std::optional<Cards> database = ReadDatabaseFile(DefaultDbPath(), "secret");
    const std::vector<std::string> copies = Copies();
    ASSERT_TRUE(database.has_value());
    ASSERT_EQ(copies.size(), 1u) << first.Errors().toStdString() << second.Errors().toStdString();
    const std::optional<Cards> copy = ReadDatabaseFile(copies[0], "secret");
    // The second waited for the first's save: the first replaced the file, the second kept
    // its cards beside it, and no save failed.
    EXPECT_EQ(database, firstCards);
    EXPECT_EQ(copy, secondCards);
    EXPECT_FALSE(first.Errors().contains("Не удалось")) << first.Errors().toStdString();
}

// Another program puts its version in place after the save looked at the file, while the new
// file is being flushed: that version stays, and the cards go beside it.
TEST_F(EndingTest, AVersionPutInPlaceDuringTheSaveIsKeptAndTheCardsGoBesideIt) {
    ProbeRun probe = Probe({QStringLiteral("--slow-save")});
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    probe.Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitFor("saving"));
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    const std::string other = ReadBytes(DefaultDbPath());
    ASSERT_TRUE(probe.WaitFinished());
    EXPECT_EQ(probe.Process().exitCode(), 0);

    EXPECT_EQ(ReadBytes(DefaultDbPath()), other);
    const std::vector<std::string> copies = Copies();
    ASSERT_EQ(copies.size(), 1u) << probe.Errors().toStdString();
    EXPECT_EQ(ReadDatabaseFile(copies[0], "secret"), edited_);
    EXPECT_EQ(Notices().size(), 1u);
}

// A database name of 250 bytes leaves no room for " (копия …)": the copy's name is cut to fit.
TEST_F(EndingTest, ACopyOfADatabaseWithALongNameIsWritten) {
    std::string name;
    while (name.size() < 246)
        name += "ж";
    const std::string path = ExeDir() + name + ".kvd";
    ASSERT_EQ(name.size() + 4, 250u);
    WriteSettings(path);
    WriteDatabaseFile(path, SampleCards(), "secret");
    ProbeRun probe = Probe();
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    WriteDatabaseFile(path, OtherVersion(), "secret");
    EndBySignal(probe);

    EXPECT_EQ(ReadDatabaseFile(path, "secret"), OtherVersion());
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(ExeDir())) {
        if (entry.path().filename().string().find(" (копия ") != std::string::npos)
            copies.push_back(entry.path().string());
    }
    ASSERT_EQ(copies.size(), 1u) << probe.Errors().toStdString();
    EXPECT_EQ(ReadDatabaseFile(copies[0], "secret"), edited_);
}

// Nothing was unlocked yet: the run ends at once and writes nothing, the lock goes with it.
TEST_F(EndingTest, EndedAtThePasswordDialogWritesNothing) {
    const std::string settings = ReadBytes(SettingsFilePath());
    const std::string database = ReadBytes(DefaultDbPath());
    ProbeRun probe = Probe({QStringLiteral("--at-password")});
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    probe.Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitFinished());
    EXPECT_EQ(probe.Process().exitCode(), 0);
    EXPECT_EQ(probe.BoxesShown(), 0);
    EXPECT_EQ(ReadBytes(SettingsFilePath()), settings);
    EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
    EXPECT_FALSE(Exists(DatabaseLock::PathFor(DefaultDbPath()).toStdString()));
}

// A real box waiting for an answer does not hold the end up: the cards are saved and the
// box's question (the deletion) is left unanswered.
TEST_F(EndingTest, EndedWhileARealBoxIsOpenSavesWithoutWaiting) {
    ProbeRun probe = Probe({QStringLiteral("--box-open")});
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    probe.Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitFinished());
    EXPECT_EQ(probe.Process().exitCode(), 0);
    EXPECT_EQ(probe.Output().count("destroyed"), 1) << probe.Output().toStdString();
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), edited_);
}

// The user closed the window and is being asked about the changed file when the session
// ends: the question goes unanswered, the cards go beside the file, and the run ends.
TEST_F(EndingTest, EndedWhileTheCloseIsAskingKeepsBothWithoutWaiting) {
    ProbeRun probe = Probe({QStringLiteral("--close-asking")});
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    const std::optional<Cards> other = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(other.has_value());
    ASSERT_EQ(other->size(), 1u);
    probe.Signal(SIGTERM);
    ASSERT_TRUE(probe.WaitFinished());
    EXPECT_EQ(probe.Process().exitCode(), 0);
    EXPECT_EQ(probe.Output().count("destroyed"), 1) << probe.Output().toStdString();
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), other);
    const std::vector<std::string> copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadDatabaseFile(copies[0], "secret"), edited_);
}

// Killed at the open dialog of a first start (a crash, a power cut): no settings file is
// left, and the next start asks for the database again.
TEST_F(EndingTest, AFirstStartKilledAtTheOpenDialogIsAFirstStartAgain) {
    fs::remove(SettingsFilePath());
    ProbeRun probe = Probe({QStringLiteral("--at-open-dialog")});
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    probe.Signal(SIGKILL);
    ASSERT_TRUE(probe.WaitFinished());
    EXPECT_FALSE(Exists(SettingsFilePath()));

    kt::OpenDialogScript::QueueAnswer(DefaultDbPath());
    Start("secret");
    EXPECT_EQ(kt::OpenDialogScript::ShownCount(), 1);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(session.karts, SampleCards());
}

// The lock of a run that was killed is stale: the next start takes it over without a word.
// The killed run's change is in its recovery file by then, so the one question is whether to
// restore it; nothing is said about the lock.
TEST_F(EndingTest, TheLockOfAKilledRunIsTakenOverSilently) {
    ProbeRun probe = Probe();
    ASSERT_TRUE(probe.WaitReady()) << probe.Errors().toStdString();
    const std::string recovery = ExeDir() + ".my.kvd.recovery";
    for (int i = 0; i < 500 && !Exists(recovery); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    probe.Signal(SIGKILL);
    ASSERT_TRUE(probe.WaitFinished());
    const std::string lock = DatabaseLock::PathFor(DefaultDbPath()).toStdString();
    ASSERT_TRUE(Exists(lock));

    Start("secret");
    ASSERT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
    EXPECT_TRUE(kt::MessageBoxScript::ShownBoxes()[0].text.startsWith(
        QStringLiteral("Восстановить изменения, не сохранённые при прошлом запуске (")));
    EXPECT_TRUE(form->isEnabled());
    Exit();
    EXPECT_FALSE(Exists(lock));
}

}  // namespace

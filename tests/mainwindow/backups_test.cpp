// The backup ring as the user meets it: the archive made while the user works is the one the
// save at exit puts into the ring, a run that changed no stored text writes nothing, and a
// ring that cannot turn is told at start and at the save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/save_at_exit.h"
#include "store/background_archive.h"
#include "store/backup.h"
#include "store/card_text.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/probe_run.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

namespace fs = std::filesystem;
using kt::MessageBoxScript::ShownBoxes;

class BackupsTest : public MainWindowFixture {
protected:
    // The hidden files in the folder: temporary files of saves and backups.
    std::vector<std::string> HiddenFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(ExeDir())) {
            const std::string name = entry.path().filename().string();
            // The recovery file's own, written while the user works, are no backup's.
            if (name.starts_with(".") && name.ends_with(".tmp") &&
                !name.starts_with("..my.kvd.recovery."))
                names.push_back(name);
        }
        return names;
    }

    static ino_t InodeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_ino;
    }

    void ExpectNoBackups() const {
        for (int n = 1; n <= 3; ++n)
            EXPECT_FALSE(Exists(Slot(n))) << n;
    }
};

// The first change starts the archive; the save at exit only moves it into the ring.
TEST_F(BackupsTest, TheArchiveMadeWhileTheUserWorksIsTheOneTheSaveUses) {
    StartWith(SampleCards());
    const std::string previous = ReadBytes(DefaultDbPath());
    EXPECT_EQ(form->ExitSave().PreparedBackup(), nullptr) << "no work before the first change";
    session::Click(form->ToolButton1);  // add a section
    ASSERT_NE(form->ExitSave().PreparedBackup(), nullptr);
    form->ExitSave().PreparedBackup()->Wait();
    const std::vector<std::string> prepared = HiddenFiles();
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_TRUE(prepared[0].starts_with(".wceb-my.kvd.")) << prepared[0];
    const ino_t inode = InodeOf(ExeDir() + prepared[0]);

    session::Click(form->ToolButton2);  // a second change starts nothing new
    Exit();
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(InodeOf(Slot(1)), inode) << "the save made another archive";
    EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), previous);
    EXPECT_FALSE(Exists(Slot(2)));
    EXPECT_TRUE(HiddenFiles().empty());
    EXPECT_EQ(form->ExitSave().PreparedBackup(), nullptr);
}

// Another program wrote the file after it was archived; the user replaces that version: the
// archive made at the change holds the file no more and is thrown away, and the ring gets
// the version the user replaces.
TEST_F(BackupsTest, AnArchiveOfAFileChangedMeanwhileIsThrownAway) {
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    form->ExitSave().PreparedBackup()->Wait();
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    const std::string other = ReadBytes(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrIgnore);  // "Заменить"
    Exit();

    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), other);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_TRUE(HiddenFiles().empty());
}

// The marker set, the stored text unchanged: nothing is written, no salt is drawn, the ring
// stays as it was, and no question is asked even when another program changed the file
// meanwhile, since nothing would be lost.
TEST_F(BackupsTest, ARunThatChangedNoStoredTextWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> act;
        bool fileChangedMeanwhile = false;
    };
    const std::vector<Case> cases = {
        {"keep the expansion state", [](TForm1& f) { session::Click(f.ToolButton9); }},
        {"a rename abandoned with Esc",
         [](TForm1& f) {
             f.TreeView1->setFocus();
             session::Key(f.TreeView1, Qt::Key_F2);
             session::Key(session::FocusedEditor(), Qt::Key_Escape);
         }},
        {"the notes left after being in them",
         [this](TForm1& f) {
             Activate();
             f.TreeView1->SetCurrent(f.TreeView1->TopLevel(1));  // "Банк", with notes
             f.PageControl1->setCurrentWidget(f.TabSheet2);
             f.Memo1->setFocus();
             QApplication::processEvents();
             f.PageControl1->setCurrentWidget(f.TabSheet1);
             f.TreeView1->setFocus();
             QApplication::processEvents();
         }},
        {"keep the expansion state, the file changed meanwhile",
         [](TForm1& f) { session::Click(f.ToolButton9); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::MessageBoxScript::Reset();
        for (int n = 1; n <= 3; ++n)
            fs::remove(Slot(n));
        WriteBytes(Slot(2), "slot 2");
        StartWith(SampleCards());
        c.act(*form);
        EXPECT_TRUE(session.modified);
        EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("*"));
        if (c.fileChangedMeanwhile)
            WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
        const std::string database = ReadBytes(DefaultDbPath());
        Exit();

        EXPECT_TRUE(ShownBoxes().empty());
        EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
        EXPECT_EQ(ReadBytes(Slot(2)), "slot 2");
        EXPECT_FALSE(Exists(Slot(1)));
        EXPECT_FALSE(Exists(Slot(3)));
        EXPECT_TRUE(HiddenFiles().empty()) << "the archive made at the change stayed";
    }
}

// Ended by a signal, whether its archive was in the making or ready: a run that changed no
// stored text removes it and writes nothing; a run with a change puts it into the ring.
TEST_F(BackupsTest, ARunEndedByASignalLeavesNoArchiveBehind) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a section added" : "the marker only");
        for (int n = 1; n <= 3; ++n)
            fs::remove(Slot(n));
        WriteSettings(DefaultDbPath());
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
        const std::string database = ReadBytes(DefaultDbPath());
        ProbeRun probe(ExeDir(), "secret", changed ? QStringList() : QStringList{"--marker-only"},
                       DataHome());
        ASSERT_TRUE(probe.WaitReady()) << probe.Output().toStdString();
        probe.Signal(SIGTERM);
        ASSERT_TRUE(probe.WaitFinished());
        EXPECT_EQ(probe.Process().exitCode(), 0);
        EXPECT_EQ(probe.BoxesShown(), 0);

        EXPECT_TRUE(HiddenFiles().empty());
        if (changed) {
            EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), database);
            EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
        } else {
            EXPECT_EQ(ReadBytes(DefaultDbPath()), database);
            ExpectNoBackups();
        }
    }
}

// A new database is written at its first exit even with nothing in it.
TEST_F(BackupsTest, ANewDatabaseIsStillWritten) {
    WriteSettings(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // "Создать новую"
    Start("secret");
    EXPECT_EQ(form->ExitSave().PreparedBackup(), nullptr) << "there is no file to archive";
    Exit();
    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->empty());
    ExpectNoBackups();
}

// A folder where a slot should be: the ring cannot turn. The status bar says so at start, the
// save says that the previous version was not archived and the database saved anyway, and
// the folder is left as it is.
TEST_F(BackupsTest, AFolderInASlotIsToldAtStartAndAtTheSave) {
    WriteBytes(Slot(1), "slot 1");
    fs::create_directory(Slot(2));
    WriteBytes(Slot(2) + "/inside", "kept");
    StartWith(SampleCards());
    const std::string problem = "Резервные копии не делаются, пока \"" + Slot(2) +
                                "\" — папка, а не обычный файл: кольцо копий не может сменяться";
    EXPECT_EQ(form->StatusBar1->Message(), QString::fromStdString(problem));

    session::Click(form->ToolButton1);
    Exit();
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Kelvane"));
    EXPECT_EQ(ShownBoxes()[0].text,
              QString::fromStdString("Предыдущая версия базы \"" + DefaultDbPath() +
                                     "\" не сохранена в резервной копии: " + problem +
                                     ". База всё равно сохранена."));
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_EQ(ReadBytes(Slot(1)), "slot 1");
    EXPECT_EQ(ReadBytes(Slot(2) + "/inside"), "kept");
    EXPECT_FALSE(Exists(Slot(3)));
    EXPECT_TRUE(HiddenFiles().empty());
}

}  // namespace

// ":" and "\" belong to the name: the ring is the folder's, the member named as the file is.
TEST_F(BackupsTest, ANameWithColonOrBackslashKeepsItsBackupsBesideItUnderItsName) {
    for (const std::string name : {"work:home.kvd", "a\\b.kvd"}) {
        SCOPED_TRACE(name);
        const std::string path = ExeDir() + name;
        WriteSettings(path);
        WriteDatabaseFile(path, SampleCards(), "secret");
        const std::string previous = ReadBytes(path);
        Start("secret");
        EXPECT_EQ(session.dbDir, ExeDir());
        EXPECT_EQ(session.dbName, name);
        session::Click(form->ToolButton1);
        Exit();
        EXPECT_TRUE(ShownBoxes().empty());
        EXPECT_EQ(ArchiveMember(Slot(1), name), previous);
        EXPECT_EQ(ReadDatabaseFile(path, "secret"), SampleWithNewSection());
        std::filesystem::remove(Slot(1));
    }
}

// A database with another hard link is told at start: the save's rename splits the link, which
// keeps the version it had.
TEST_F(BackupsTest, ADatabaseWithAnotherHardLinkIsToldAtStart) {
    WriteSettings(DefaultDbPath());
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    const std::string other = ExeDir() + "link.kvd";
    ASSERT_EQ(::link(DefaultDbPath().c_str(), other.c_str()), 0);
    const std::string before = ReadBytes(other);
    Start("secret");
    EXPECT_TRUE(form->StatusBar1->Message().contains(QStringLiteral("жёсткие ссылки (всего 2)")))
        << form->StatusBar1->Message().toStdString();
    session::Click(form->ToolButton1);
    Exit();
    EXPECT_EQ(ReadBytes(other), before) << "the other link keeps the old version";
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());

    Start("secret");  // one link each now: nothing to tell
    EXPECT_FALSE(form->StatusBar1->Message().contains(QStringLiteral("жёсткие ссылки")));
}

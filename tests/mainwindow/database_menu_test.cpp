// The "База" menu's saves in the middle of a run: "Сохранить" (Ctrl+S) writes as a close does
// and the run goes on, saving again later without taking its own file for another program's;
// "Открыть другую базу…" saves first, then opens the other database in the window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QTest>
#include <memory>
#include <string>

#include "store/lines.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/password_typist.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using kt::MessageBoxScript::ShownBoxes;

class DatabaseMenuTest : public MainWindowFixture {
protected:
    void TearDown() override {
        passwordContext_.reset();
        MainWindowFixture::TearDown();
    }

    void PressCtrlS() {
        QTest::keyClick(form->TreeView1, Qt::Key_S, Qt::ControlModifier);
        session::Settle();
    }

    // The next password dialog is answered with answer.
    void AnswerNextPassword(PasswordAnswer answer) {
        passwordContext_ = std::make_unique<QObject>();
        AnswerPasswordDialog(passwordContext_.get(), {std::move(answer)}, &log_);
    }

    std::string SettingsLine1() const {
        return std::string(kelvane::SplitLines(ReadBytes(SettingsFilePath()))[0]);
    }

private:
    std::unique_ptr<QObject> passwordContext_;
    PasswordTypistLog log_;
};

TEST_F(DatabaseMenuTest, TheItemsStandAtTheTopOfTheDatabaseMenu) {
    StartWith(SampleCards());
    const QList<QAction*> items = form->databaseMenu->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0], form->openDatabaseAction);
    EXPECT_EQ(items[1], form->saveDatabaseAction);
    EXPECT_EQ(form->openDatabaseAction->text(), "&Открыть другую базу…");
    EXPECT_EQ(form->saveDatabaseAction->text(), "&Сохранить");
    EXPECT_EQ(form->saveDatabaseAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

// Two saves in one run and a close: each writes what is new, the ring turns at each, and
// neither the second save nor the close takes the file the first wrote for a change made by
// another program.
TEST_F(DatabaseMenuTest, CtrlSSavesAndTheRunGoesOnSavingAgain) {
    StartWith(SampleCards());
    const std::string original = ReadBytes(DefaultDbPath());
    session::Click(form->ToolButton1);
    PressCtrlS();
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_EQ(ArchiveMember(Slot(1), "my.kvd"), original);
    EXPECT_EQ(form->StatusBar1->PanelText(0), "");
    EXPECT_EQ(form->StatusBar1->Message(), "Сохранено");
    EXPECT_FALSE(session.modified);

    const std::string first = ReadBytes(DefaultDbPath());
    session::Click(form->ToolButton1);
    EXPECT_EQ(form->StatusBar1->PanelText(0), "*");
    PressCtrlS();
    EXPECT_TRUE(ShownBoxes().empty());
    Cards twice = SampleWithNewSection();
    kelvane::AppendCard(twice, 0);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), twice);
    EXPECT_EQ(ArchiveMember(Slot(2), "my.kvd"), first);

    const std::string second = ReadBytes(DefaultDbPath());
    PressCtrlS();
    EXPECT_EQ(form->StatusBar1->Message(), "Нет изменений для сохранения");
    session::Click(form->ToolButton2);  // one more change, saved by the close
    Exit();
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(ArchiveMember(Slot(3), "my.kvd"), second);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret")->size(), 6u);
}

// A change by another program meanwhile is asked about at Ctrl+S as at a close; going back
// to the window saves nothing and a later close asks again.
TEST_F(DatabaseMenuTest, CtrlSAsksAboutAChangedFileAsTheCloseDoes) {
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    const std::string other = ReadBytes(DefaultDbPath());
    kt::MessageBoxScript::QueueAnswer(kt::mrCancel);  // "Вернуться в окно"
    PressCtrlS();
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].caption, "Файл базы изменён");
    EXPECT_EQ(ReadBytes(DefaultDbPath()), other);
    EXPECT_EQ(form->StatusBar1->PanelText(0), "*");

    kt::MessageBoxScript::QueueAnswer(kt::mrIgnore);  // "Заменить"
    Exit();
    EXPECT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
}

// The run's change is saved first; the other database then fills the window, and the
// settings name it at the end.
TEST_F(DatabaseMenuTest, OpenOtherDatabaseSavesThenShowsTheOther) {
    const std::string otherPath = ExeDir() + "другая.kvd";
    WriteDatabaseFile(otherPath, OtherVersion(), "другой пароль");
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    kt::OpenDialogScript::QueueAnswer(otherPath);
    AnswerNextPassword(PasswordAnswer::Type("другой пароль"));
    form->openDatabaseAction->trigger();
    session::Settle();

    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_EQ(session.dbPath, otherPath);
    EXPECT_EQ(session.karts, OtherVersion());
    EXPECT_EQ(session::Shape(form->TreeView1), "Другая версия");
    EXPECT_EQ(form->StatusBar1->PanelText(0), "");
    EXPECT_FALSE(session.modified);
    const std::string otherBytes = ReadBytes(otherPath);
    Exit();
    EXPECT_EQ(ReadBytes(otherPath), otherBytes) << "nothing changed there";
    EXPECT_EQ(SettingsLine1(), otherPath);
}

// Cancelled at the password, the window keeps its own database (saved by then).
TEST_F(DatabaseMenuTest, OpenOtherDatabaseCancelledKeepsTheWindowsDatabase) {
    const std::string otherPath = ExeDir() + "другая.kvd";
    WriteDatabaseFile(otherPath, OtherVersion(), "другой пароль");
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    kt::OpenDialogScript::QueueAnswer(otherPath);
    AnswerNextPassword(PasswordAnswer::Cancel());
    form->openDatabaseAction->trigger();
    session::Settle();

    EXPECT_EQ(session.dbPath, DefaultDbPath());
    EXPECT_EQ(session.karts, SampleWithNewSection());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    session::Click(form->ToolButton1);
    Exit();
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret")->size(), 5u);
    EXPECT_EQ(SettingsLine1(), DefaultDbPath());
}

// An earlier version from the ring becomes the window's cards, marked modified, only after a
// question naming its date; the file is replaced at the next save, which archives it first.
TEST_F(DatabaseMenuTest, RestoreOpensAnEarlierVersionAfterAQuestionNamingItsDate) {
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    PressCtrlS();
    const std::string saved = ReadBytes(DefaultDbPath());
    ASSERT_TRUE(Exists(Slot(1)));
    struct stat info {};
    ASSERT_EQ(::stat(Slot(1).c_str(), &info), 0);
    const QString date = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec)
                             .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    ASSERT_EQ(form->databaseMenu->actions()[2], form->restoreBackupAction);
    EXPECT_EQ(form->restoreBackupAction->text(), "&Восстановить из резервной копии…");

    // Declined: nothing changes.
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // the newest version
    kt::MessageBoxScript::QueueAnswer(kt::mrNo);
    form->restoreBackupAction->trigger();
    ASSERT_EQ(ShownBoxes().size(), 2u);
    ASSERT_EQ(ShownBoxes()[0].choices.size(), 2u);
    EXPECT_EQ(ShownBoxes()[0].choices[0].text, date + " (wceb1.zip)");
    EXPECT_TRUE(ShownBoxes()[1].text.contains(date)) << ShownBoxes()[1].text.toStdString();
    EXPECT_EQ(session.karts, SampleWithNewSection());
    EXPECT_EQ(form->StatusBar1->PanelText(0), "");

    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    form->restoreBackupAction->trigger();
    EXPECT_EQ(session.karts, SampleCards());
    EXPECT_EQ(session::Shape(form->TreeView1), "Почта+(Работа) Банк");
    EXPECT_EQ(form->StatusBar1->PanelText(0), "*");
    EXPECT_TRUE(form->StatusBar1->Message().contains(date));
    EXPECT_EQ(ReadBytes(DefaultDbPath()), saved) << "the file waits for the save";
    Exit();
    EXPECT_EQ(ShownBoxes().size(), 4u);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleCards());
    EXPECT_EQ(ArchiveMember(Slot(2), "my.kvd"), saved);
}

// Three slots present: the save deletes one to make the ring's gap again, and says so in the
// status bar and at the next start, not only on stderr.
TEST_F(DatabaseMenuTest, HealingTheRingIsToldInTheStatusBarAndAtTheNextStart) {
    StartWith(SampleCards());
    for (int n = 1; n <= 3; ++n)
        WriteBytes(Slot(n), "slot " + std::to_string(n));
    session::Click(form->ToolButton1);
    PressCtrlS();
    EXPECT_TRUE(form->StatusBar1->Message().startsWith(QStringLiteral("Сохранено; Все три")))
        << form->StatusBar1->Message().toStdString();
    Exit();
    kt::MessageBoxScript::Reset();
    Start("secret");
    ASSERT_FALSE(ShownBoxes().empty());
    EXPECT_TRUE(
        ShownBoxes()[0].text.contains(QStringLiteral("Все три резервные копии")) ||
        ShownBoxes()[0].informativeText.contains(QStringLiteral("Все три резервные копии")));
}

// The recovery file of the changes before a save goes with the save, and the next change
// starts one again, from the file just written.
TEST_F(DatabaseMenuTest, ASaveEndsTheRecoveryFileAndTheNextChangeStartsOne) {
    const std::string recovery = ExeDir() + ".my.kvd.recovery";
    const auto eventually = [&](bool present) {
        for (int i = 0; i < 60 && Exists(recovery) != present; ++i)
            QTest::qWait(50);
        return Exists(recovery) == present;
    };
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    ASSERT_TRUE(eventually(true));
    PressCtrlS();
    EXPECT_TRUE(eventually(false));
    session::Click(form->ToolButton1);
    EXPECT_TRUE(eventually(true));
    Exit();
    EXPECT_TRUE(eventually(false));
}

}  // namespace

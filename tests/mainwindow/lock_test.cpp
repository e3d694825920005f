// The lock through the user's ways to it: Ctrl+L, the menu, the idle time (the desktop's
// signals: lock_probe_test.cpp).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/attributes_dialog.h"
#include "dialogs/password_dialog.h"
#include "mainwindow/database_lock.h"
#include "mainwindow/find_bar.h"
#include "store/lines.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

namespace fs = std::filesystem;
using kt::MessageBoxScript::ShownBoxes;

class LockTest : public MainWindowFixture {
protected:
    void TearDown() override {
        unlockContext_.reset();
        MainWindowFixture::TearDown();
    }

    // When the password dialog of the unlock is up: look() sees the locked window, then the
    // answers are typed into the dialog.
    void WhenAsked(std::vector<PasswordAnswer> answers, std::function<void()> look = {}) {
        unlockContext_ = std::make_unique<QObject>();
        auto* poll = new QTimer(unlockContext_.get());
        QObject::connect(poll, &QTimer::timeout, unlockContext_.get(), [this, poll, answers, look] {
            if (dynamic_cast<TForm2*>(QApplication::activeModalWidget()) == nullptr)
                return;
            poll->stop();
            ++timesAsked;
            if (look)
                look();
            AnswerPasswordDialog(unlockContext_.get(), answers, &unlockLog);
        });
        poll->start(10);
    }

    static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

    bool Unlocked() {
        return WaitFor([this] { return timesAsked > 0 && !form->Locked(); });
    }

    void PressCtrlL() { QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier); }

    // What the locked window holds of the database: nothing.
    void ExpectForgotten() {
        EXPECT_TRUE(form->Locked());
        EXPECT_TRUE(session.karts.empty());
        EXPECT_TRUE(session.dbLines.empty());
        EXPECT_TRUE(std::all_of(session.dbKey.keys.begin(), session.dbKey.keys.end(),
                                [](auto slot) { return slot == 0; }));
        EXPECT_TRUE(std::all_of(session.dbKey.modern.cipherKey.begin(),
                                session.dbKey.modern.cipherKey.end(),
                                [](auto byte) { return byte == 0; }));
        EXPECT_FALSE(session.modified);
        EXPECT_EQ(form->TreeView1->Count(), 0);
        EXPECT_EQ(form->StringGrid1->RowCount(), 1);
        EXPECT_EQ(form->Memo1->Text(), "");
        EXPECT_EQ(form->StatusBar1->PanelText(0), QString());
        EXPECT_FALSE(form->findBar->isVisible());
        EXPECT_TRUE(form->findBar->findText->text().isEmpty());
        // The database's lock file stays held: a second window still gets its question.
        DatabaseLock other(DefaultDbPath());
        EXPECT_EQ(other.Take(), DatabaseLock::Outcome::kHeld);
    }

    static tkart& CardNamed(Cards& karts, const std::string& name) {
        return *std::find_if(karts.begin(), karts.end(),
                             [&](const tkart& card) { return card.name == name; });
    }

    std::vector<std::string> CopiesBeside() const {
        std::vector<std::string> copies;
        for (const auto& entry : fs::directory_iterator(ExeDir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("my (копия ", 0) == 0)
                copies.push_back(entry.path().string());
        }
        return copies;
    }

    int timesAsked = 0;
    PasswordTypistLog unlockLog;

private:
    std::unique_ptr<QObject> unlockContext_;
};

// An open cell editor is written back and saved; the window forgets everything and asks the
// password again; the file is read afresh and the window comes back where the user was.
TEST_F(LockTest, CtrlLSavesForgetsAndAsksAgain) {
    StartWith(SampleCards());
    session::ClickExpander(form->TreeView1, session::Node(form->TreeView1, 0));  // collapses
    session::ClickNode(form->TreeView1, session::Node(form->TreeView1, 1));      // "Банк"
    session::Click(form->ToolButton5);
    session::ClickCell(form->StringGrid1, 1, 1);
    session::Type(form->StringGrid1, "5678");  // the editor is still open
    ASSERT_NE(session::FocusedEditor(), nullptr);
    const std::string shape = session::Shape(form->TreeView1);
    ASSERT_EQ(shape, "Почта-(Работа) Банк");  // collapsed

    Cards expected = SampleCards();
    expected[0].expanded = false;
    expected[2].entries[0].value = "5678";
    WhenAsked({PasswordAnswer::Type("secret")}, [&] {
        ExpectForgotten();
        EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), expected);
        EXPECT_TRUE(ShownBoxes().empty());
    });
    PressCtrlL();
    ASSERT_TRUE(Unlocked());

    EXPECT_EQ(timesAsked, 1);
    EXPECT_EQ(unlockLog.answersGiven, 1);
    EXPECT_EQ(session.karts, expected);
    EXPECT_EQ(session::Shape(form->TreeView1), shape);
    ASSERT_NE(form->TreeView1->Selected(), nullptr);
    EXPECT_EQ(kt::TreeView::Data(form->TreeView1->Selected()), 3);
    EXPECT_EQ(form->StringGrid1->Cell(1, 1), "5678");
    EXPECT_FALSE(form->ToolButton5->isChecked()) << "a new run starts in view mode";
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->StatusBar1->PanelText(0), QString());

    // The new run saves its own edits at exit.
    session::Click(form->ToolButton1);
    Exit();
    ASSERT_TRUE(ReadDatabaseFile(DefaultDbPath(), "secret").has_value());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret")->size(), 4u);
}

// Notes typed and not yet left are saved, and the notes page comes back.
TEST_F(LockTest, TheMenuLocksWithUnsavedNotes) {
    StartWith(SampleCards());
    const kt::TreeNode work = session::Node(session::Node(form->TreeView1, 0), 0);
    session::ClickNode(form->TreeView1, work);
    session::Click(form->ToolButton10);  // the link, not hidden, on the clipboard
    ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org"));
    QTabBar* tabs = form->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(form->PageControl1->currentIndex(), 1);
    form->Memo1->setFocus();
    session::Type(form->Memo1, "!");

    // "&Заблокировать" Ctrl+L and the idle time are the menu's last items.
    const QList<QAction*> items = form->databaseMenu->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[items.size() - 2], form->lockAction);
    EXPECT_EQ(items.back()->menu(), form->idleLockMenu);
    EXPECT_EQ(form->lockAction->text(), QStringLiteral("&Заблокировать"));
    EXPECT_EQ(form->lockAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));

    WhenAsked({PasswordAnswer::Type("secret")}, [&] {
        ExpectForgotten();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    });
    form->lockAction->trigger();
    ASSERT_TRUE(Unlocked());

    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)[1].notes, "!заметка\r\n");
    EXPECT_EQ(session.karts, *saved);
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);
    EXPECT_EQ(kt::TreeView::Data(form->TreeView1->Selected()), 2);
    EXPECT_EQ(form->Memo1->Text(), "!заметка\r\n");
}

TEST_F(LockTest, AWrongPasswordIsToldAndTheWindowStaysLocked) {
    StartWith(SampleCards());
    WhenAsked({PasswordAnswer::Type("неверный"), PasswordAnswer::Type("secret")});
    PressCtrlL();
    ASSERT_TRUE(Unlocked());
    EXPECT_EQ(unlockLog.answersGiven, 2);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(ShownBoxes()[0].text, QStringLiteral("Неверный пароль или файл повреждён"));
    EXPECT_EQ(session.karts, SampleCards());
}

// Cancel ends the program: the lock saved everything, so nothing is written after it.
TEST_F(LockTest, CancelEndsTheProgramWithNothingLeftToSave) {
    StartWith(SampleCards());
    session::Click(form->ToolButton1);  // a new section
    std::string atLock;
    std::string settingsAtLock;
    WhenAsked({PasswordAnswer::Cancel()}, [&] {
        atLock = ReadBytes(DefaultDbPath());
        settingsAtLock = ReadBytes(SettingsFilePath());
    });
    PressCtrlL();
    ASSERT_TRUE(WaitFor([&] { return timesAsked == 1 && !form->isVisible(); }));
    form->Destroy();

    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
    EXPECT_EQ(ReadBytes(DefaultDbPath()), atLock);
    EXPECT_EQ(ReadBytes(SettingsFilePath()), settingsAtLock);
    EXPECT_TRUE(ShownBoxes().empty());
    DatabaseLock other(DefaultDbPath());
    EXPECT_EQ(other.Take(), DatabaseLock::Outcome::kTaken) << "released at the end";
}

// The user's lock asks as a close does; the other program's version is what the unlock reads.
TEST_F(LockTest, AFileChangedOnDiskGetsTheCloseQuestion) {
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // "Сохранить обе версии"
    WhenAsked({PasswordAnswer::Type("secret")});
    PressCtrlL();
    ASSERT_TRUE(Unlocked());

    // The question, and at the unlock where the copy is, as at the next start.
    ASSERT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(ShownBoxes()[0].caption, QStringLiteral("Файл базы изменён"));
    const std::vector<std::string> copies = CopiesBeside();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(ShownBoxes()[1].text.contains(QString::fromStdString(copies[0])));
    EXPECT_EQ(ReadDatabaseFile(copies[0], "secret"), SampleWithNewSection());
    EXPECT_EQ(session.karts, OtherVersion());
}

// Going back to the window from the question cancels the lock: nothing is forgotten.
TEST_F(LockTest, BackToTheWindowFromTheQuestionKeepsItUnlocked) {
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    kt::MessageBoxScript::QueueAnswer(kt::mrCancel);  // "Вернуться в окно"
    PressCtrlL();
    ASSERT_TRUE(WaitFor([&] { return ShownBoxes().size() == 1u; }));
    QTest::qWait(200);
    EXPECT_FALSE(form->Locked());
    EXPECT_EQ(session.karts, SampleWithNewSection());
    EXPECT_EQ(form->StatusBar1->PanelText(0), QStringLiteral("*"));
}

// Nobody is there: no question, the other program's file stays and the cards go beside it.
TEST_F(LockTest, IdleTimeLocksAskingNothing) {
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    form->findBar->findAction->trigger();
    session::Type(form->findBar->findText, "Банк");
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    WhenAsked({PasswordAnswer::Type("secret")}, [&] {
        ExpectForgotten();
        EXPECT_TRUE(ShownBoxes().empty());
    });
    form->SetIdleLockInterval(std::chrono::milliseconds(150));
    ASSERT_TRUE(Unlocked());

    const std::vector<std::string> copies = CopiesBeside();
    ASSERT_EQ(copies.size(), 1u);
    // The unlock tells where the changes went, as the next start would.
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_TRUE(ShownBoxes()[0].text.contains(QString::fromStdString(copies[0])))
        << ShownBoxes()[0].text.toStdString();
    EXPECT_EQ(ReadDatabaseFile(copies[0], "secret"), SampleWithNewSection());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), OtherVersion());
    EXPECT_EQ(session.karts, OtherVersion());
}

// A dialog left open is closed as Esc would close it, and the lock waits for its handler.
TEST_F(LockTest, IdleTimeClosesADialogLeftOpen) {
    StartWith(SampleCards());
    session::ClickNode(form->TreeView1, session::Node(form->TreeView1, 1));  // "Банк"
    WhenAsked({PasswordAnswer::Type("secret")}, [&] { ExpectForgotten(); });
    form->SetIdleLockInterval(std::chrono::milliseconds(150));
    bool attributesShown = false;
    QTimer::singleShot(50, form.get(), [&] {
        attributesShown = dynamic_cast<TForm3*>(QApplication::activeModalWidget()) != nullptr;
        // A click on a box of the dialog: the database counts as modified.
        if (auto* dialog = dynamic_cast<TForm3*>(QApplication::activeModalWidget()))
            dialog->Item0->click();
    });
    session::ClickCell(form->StringGrid1, 2, 1);  // "Атрибуты", until the lock closes it
    EXPECT_TRUE(attributesShown);
    ASSERT_TRUE(Unlocked());
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(session.karts, SampleCards()) << "the dialog was cancelled";
    EXPECT_EQ(kt::TreeView::Data(form->TreeView1->Selected()), 3);
}

// The start's own password dialog is never closed by a lock: there is nothing to lock yet.
TEST_F(LockTest, NothingLocksDuringTheStart) {
    WriteSettings(DefaultDbPath());
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    QObject typist;
    bool stillAsked = false;
    QTimer::singleShot(0, &typist, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* starting = dynamic_cast<TForm1*>(window))
                starting->SetIdleLockInterval(std::chrono::milliseconds(20));
        }
        QTest::qWait(300);
        stillAsked = dynamic_cast<TForm2*>(QApplication::activeModalWidget()) != nullptr;
        AnswerPasswordDialog(&typist, {PasswordAnswer::Type("secret")}, &unlockLog);
    });
    form = std::make_unique<TForm1>(session, ExeDir());
    EXPECT_TRUE(stillAsked);
    EXPECT_EQ(unlockLog.answersGiven, 1);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(session.karts, SampleCards());
}

// The recovery file that kept the run's changes goes with the lock's save; the next run keeps
// one of its own from its first change.
TEST_F(LockTest, TheRecoveryFileGoesWithTheLocksSave) {
    const std::string recovery = ExeDir() + ".my.kvd.recovery";
    StartWith(SampleCards());
    session::Click(form->ToolButton1);
    ASSERT_TRUE(WaitFor([&] { return Exists(recovery); }));
    WhenAsked({PasswordAnswer::Type("secret")}, [&] { EXPECT_FALSE(Exists(recovery)); });
    PressCtrlL();
    ASSERT_TRUE(Unlocked());
    EXPECT_FALSE(Exists(recovery));
    EXPECT_EQ(session.karts, SampleWithNewSection());

    session::Click(form->ToolButton1);
    EXPECT_TRUE(WaitFor([&] { return Exists(recovery); }));
    Exit();
    EXPECT_FALSE(Exists(recovery));
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret")->size(), SampleCards().size() + 2);
}

// The menu's choice is line 7 of the settings, and the next start reads it back.
TEST_F(LockTest, TheIdleTimeChosenIsRemembered) {
    StartWith(SampleCards());
    const QList<QAction*> choices = form->idleLockMenu->actions();
    ASSERT_EQ(choices.size(), 4);
    QStringList texts;
    for (const QAction* choice : choices)
        texts << choice->text();
    EXPECT_EQ(texts, QStringList({QStringLiteral("Через 5 минут"), QStringLiteral("Через 15 минут"),
                                  QStringLiteral("Через 60 минут"), QStringLiteral("Никогда")}));
    EXPECT_TRUE(choices[1]->isChecked());
    choices[3]->trigger();
    Exit();
    const Lines lines = kelvane::SplitLines(ReadBytes(SettingsFilePath()));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6], "0");

    Start("secret");
    EXPECT_TRUE(form->idleLockMenu->actions()[3]->isChecked());
    EXPECT_FALSE(form->idleLockMenu->actions()[1]->isChecked());
    form->idleLockMenu->actions()[1]->trigger();
    Exit();
    EXPECT_EQ(kelvane::SplitLines(ReadBytes(SettingsFilePath())).size(), 6u);
}

}  // namespace

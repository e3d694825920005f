// A whole run of the program by hand: a new database filled through the panes, saved at
// exit and opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "dialogs/attributes_dialog.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Describe;
using session::Node;

// Fills a database through clicks and keys, so the window's own handlers build the cards and the
// tests only read them. TypeCell needs the grid in edit mode and SetFlags in view mode;
// ToolButton5 switches between the two.
class SessionTest : public MainWindowFixture {
protected:
    // The timer's context goes first, so a dialog callback that has not run yet cannot fire during
    // the fixture's teardown.
    void TearDown() override {
        dialogContext_.reset();
        MainWindowFixture::TearDown();
    }

    kt::StringGrid* Grid() { return form->StringGrid1; }
    kt::TreeView* Tree() { return form->TreeView1; }

    // The click selects the node and F2 opens its caption editor, which takes the focus; the text
    // and Return therefore reach the editor although Tree() is passed.
    void Rename(kt::TreeNode node, const QString& name) {
        session::ClickNode(Tree(), node);
        session::Key(Tree(), Qt::Key_F2);
        session::Type(Tree(), name);
        session::Key(Tree(), Qt::Key_Return);
    }

    // In edit mode: types into the cell, then Enter.
    void TypeCell(int col, int row, const QString& text) {
        session::ClickCell(Grid(), col, row);
        session::Type(Grid(), text);
        session::Key(Grid(), Qt::Key_Return);
    }

    // In view mode: ticks the named boxes in the attributes dialog of row and presses OK.
    void SetFlags(int row, bool hidden, bool hyperlink) {
        dialogContext_ = std::make_unique<QObject>();
        // A modal dialog holds up the call that opens it until it closes, so its answer is queued
        // beforehand. If no TForm3 is active when this runs, the flags stay as they were.
        QTimer::singleShot(0, dialogContext_.get(), [hidden, hyperlink] {
            auto* dialog = dynamic_cast<TForm3*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            // Space toggles, so it is pressed only when the box differs from the wanted state.
            if (dialog->Item0->isChecked() != hidden)
                QTest::keyClick(dialog->Item0, Qt::Key_Space);
            if (dialog->Item1->isChecked() != hyperlink)
                QTest::keyClick(dialog->Item1, Qt::Key_Space);
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        });
        session::ClickCell(Grid(), 2, row);
        Activate();
    }

    void WriteNotes(const QString& text) {
        // The memo has to be on the visible page to take the focus, which decides where Type sends
        // its text.
        form->PageControl1->setCurrentIndex(1);
        form->Memo1->setFocus();
        session::Type(form->Memo1, text);
        session::Key(form->Memo1, Qt::Key_Return);  // notes end in a line break once saved
        form->PageControl1->setCurrentIndex(0);
    }

    // Two sections, the first with two subsections, entries with each flag, notes.
    void FillNewDatabase() {
        session::Click(form->ToolButton1);
        session::Click(form->ToolButton1);
        Rename(Node(Tree(), 0), "Почта");
        Rename(Node(Tree(), 1), "Банк");
        // Rename left "Банк" selected. ToolButton2 adds under the selection, which stays on
        // "Почта", so two presses make two siblings.
        session::ClickNode(Tree(), Node(Tree(), 0));
        session::Click(form->ToolButton2);
        session::Click(form->ToolButton2);
        Rename(Node(Node(Tree(), 0), 0), "Домашняя");
        Rename(Node(Node(Tree(), 0), 1), "Рабочая");

        session::ClickNode(Tree(), Node(Node(Tree(), 0), 0));
        session::Click(form->ToolButton5);
        TypeCell(0, 1, "логин");
        TypeCell(1, 1, "ivan@example.org");
        // A new card starts with one blank entry, so only the second and third rows need
        // ToolButton7.
        session::Click(form->ToolButton7);
        TypeCell(0, 2, "пароль");
        TypeCell(1, 2, "Пароль-42");
        session::Click(form->ToolButton7);
        TypeCell(0, 3, "сайт");
        TypeCell(1, 3, "https://mail.example.org");
        session::Click(form->ToolButton5);
        SetFlags(2, true, false);
        SetFlags(3, true, true);
        WriteNotes("первая строка");

        session::ClickNode(Tree(), Node(Tree(), 1));
        session::Click(form->ToolButton5);
        TypeCell(0, 1, "PIN");
        TypeCell(1, 1, "0000");
        session::Click(form->ToolButton5);
        SetFlags(1, false, true);

        // Leave "Почта" collapsed and keep that state.
        session::ClickExpander(Tree(), Node(Tree(), 0));
        session::ClickNode(Tree(), Node(Tree(), 1));
        // Without this press the expansion state would not be saved at exit.
        session::Click(form->ToolButton9);
    }

private:
    std::unique_ptr<QObject> dialogContext_;
};

TEST_F(SessionTest, NewDatabaseFilledByHandComesBackIdentical) {
    WriteSettings(DefaultDbPath());
    // Queued before Start, which asks because the database file does not exist yet.
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // "Создать новую"
    Start("новый пароль");
    ASSERT_TRUE(form->isEnabled());
    FillNewDatabase();

    // A copy, since the second Start loads the file into session.karts.
    const Cards made = session.karts;
    ASSERT_EQ(made.size(), 4u);
    // Cards stand in order of creation, not of the tree: "Почта", "Банк", "Домашняя", "Рабочая".
    // Index 2 is therefore a child of card 1.
    EXPECT_EQ(made[2].name, "Домашняя");
    EXPECT_EQ(made[2].parent, 1);
    EXPECT_EQ(made[2].entries.size(), 3u);
    EXPECT_EQ(Describe(made[2].entries[1]), Describe(tzapkart{"пароль", "Пароль-42", 1}));
    // Hidden counts 1 and hyperlink 2, so both together give 3.
    EXPECT_EQ(made[2].entries[2].attr, 3);
    EXPECT_EQ(made[2].notes, "первая строка\r\n");
    EXPECT_EQ(Describe(made[1].entries[0]), Describe(tzapkart{"PIN", "0000", 2}));
    EXPECT_FALSE(made[0].expanded);
    const std::string shape = session::Shape(Tree());
    EXPECT_EQ(shape, "Почта-(Домашняя Рабочая) Банк");
    Exit();

    Start("новый пароль");
    ASSERT_TRUE(form->isEnabled());
    EXPECT_EQ(Describe(session.karts), Describe(made));
    EXPECT_EQ(session::Shape(Tree()), shape);
    // Opening a database must not show the "*" of unsaved changes.
    EXPECT_EQ(form->StatusBar1->PanelText(0), "");
}

// A populated window for looking at: written only when KELVANE_SCREENSHOT names a file.
TEST_F(SessionTest, Screenshot) {
    const QString path = qEnvironmentVariable("KELVANE_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "set KELVANE_SCREENSHOT to a .png path";
    WriteSettings(DefaultDbPath(), 70, 90);
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);  // "Создать новую"
    Start("пароль");
    FillNewDatabase();
    // FillNewDatabase leaves "Почта" collapsed; it has to be open before its child can be clicked.
    session::ClickExpander(Tree(), Node(Tree(), 0));
    session::ClickNode(Tree(), Node(Node(Tree(), 0), 0));
    session::ClickCell(Grid(), 0, 1);
    // Fails as well when the image cannot be written to path.
    ASSERT_TRUE(form->grab().save(path));
}

}  // namespace

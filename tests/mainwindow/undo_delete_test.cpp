// Deleting by key and taking deletions back: Del in the grid deletes the current entry as "−"
// does, and Ctrl+Z (or "Отменить удаление" in "Правка") brings back the last deleted entry or
// section where it was, with its flags and notes, while Ctrl+Z in a text editor stays that
// editor's undo.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <string>

#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/edit_actions.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Describe;
using session::Node;

// Sections with subsections, flags, notes and an expanded parent.
Cards UndoCards() {
    return {{0, 1, "Почта", {{"логин", "ivan", 0}, {"пароль", "qwerty", 1}}, "почта\r\n", true},
            {1, 2, "Личная", {{"сайт", "https://example.org", 2}}, "личная\r\n", false},
            {1, 3, "Рабочая", {{"PIN", "1234", 3}, {"код", "7", 7}}, "", false},
            {0, 4, "Банк", {{"карта", "4000", 1}}, "банк\r\n", false}};
}

class UndoDeleteTest : public MainWindowFixture {
protected:
    kt::TreeView* Tree() { return form->TreeView1; }
    kt::StringGrid* Grid() { return form->StringGrid1; }

    void DeleteSection(kt::TreeNode node) {
        session::ClickNode(Tree(), node);
        kt::MessageBoxScript::QueueAnswer(kt::mrYes);
        session::Click(form->ToolButton8);
    }

    void PressUndoIn(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        session::Settle();
    }

    // A click on the item in the open "Правка" menu.
    void ChooseUndoDeleteInTheMenu() {
        QMenu* menu = form->MenuItem1;
        menu->popup(form->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QRect item = menu->actionGeometry(form->undoDeleteAction);
        QTest::mouseClick(menu, Qt::LeftButton, {}, item.center());
        session::Settle();
    }
};

// In view mode and in edit mode alike, Del in the grid (no editor open) deletes the current
// entry, as "−" does; the last entry left is emptied.
TEST_F(UndoDeleteTest, DelInTheGridDeletesTheCurrentEntry) {
    for (const bool editMode : {false, true}) {
        SCOPED_TRACE(editMode ? "edit mode" : "view mode");
        if (form)
            Exit();
        StartWith(UndoCards());
        session::ClickNode(Tree(), Node(Tree(), 0));
        if (editMode)
            session::Click(form->ToolButton5);
        session::ClickCell(Grid(), 0, 1);
        Grid()->setFocus(Qt::OtherFocusReason);
        session::Key(Grid(), Qt::Key_Delete);
        ASSERT_EQ(session.karts[0].entries.size(), 1u);
        EXPECT_EQ(Describe(session.karts[0].entries[0]), Describe(UndoCards()[0].entries[1]));
        EXPECT_EQ(Grid()->RowCount(), 2);
        session::Key(Grid(), Qt::Key_Delete);
        EXPECT_EQ(Describe(session.karts[0].entries[0]), Describe(tzapkart{"", "", 1}));
        EXPECT_EQ(form->StatusBar1->PanelText(0), "*");
    }
}

// Sections and entries deleted in turn come back newest first, each in its place, with its
// entries, flags, notes and expansion; the window shows what came back; the file at exit
// holds the cards as they were.
TEST_F(UndoDeleteTest, CtrlZBringsBackDeletionsNewestFirstInTheirPlaces) {
    StartWith(UndoCards());
    session::ClickNode(Tree(), Node(Tree(), 1));  // Банк
    session::ClickCell(Grid(), 0, 1);
    session::Click(form->ToolButton6);        // its only entry, emptied
    DeleteSection(Node(Node(Tree(), 0), 0));  // Личная
    ASSERT_EQ(session::Shape(Tree()), "Почта+(Рабочая) Банк");
    session::ClickNode(Tree(), Node(Node(Tree(), 0), 0));  // Рабочая
    session::ClickCell(Grid(), 0, 1);
    session::Click(form->ToolButton6);        // PIN
    DeleteSection(Node(Node(Tree(), 0), 0));  // Рабочая
    ASSERT_EQ(session.karts.size(), 2u);

    PressUndoIn(Tree());
    EXPECT_EQ(session::Shape(Tree()), "Почта+(Рабочая) Банк");
    ASSERT_NE(Tree()->Selected(), nullptr);
    EXPECT_EQ(Tree()->Text(Tree()->Selected()), "Рабочая");
    EXPECT_EQ(form->StatusBar1->Message(), "Раздел восстановлен");

    PressUndoIn(Grid());
    EXPECT_EQ(Grid()->Cell(0, 1), "PIN");
    EXPECT_EQ(Grid()->Row(), 1);
    EXPECT_EQ(form->StatusBar1->Message(), "Запись восстановлена");

    PressUndoIn(form->PageControl1->tabBar());
    EXPECT_EQ(session::Shape(Tree()), "Почта+(Личная Рабочая) Банк");
    EXPECT_EQ(Tree()->Text(Tree()->Selected()), "Личная");

    PressUndoIn(Tree());
    EXPECT_EQ(Tree()->Text(Tree()->Selected()), "Банк");
    EXPECT_EQ(Grid()->Cell(1, 1), "4000");
    EXPECT_EQ(Describe(session.karts), Describe(UndoCards()));

    PressUndoIn(Tree());
    EXPECT_EQ(form->StatusBar1->Message(), "Нет удалённых записей и разделов");
    EXPECT_EQ(Describe(session.karts), Describe(UndoCards()));
    Exit();
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), UndoCards());
}

// The menu item shows Ctrl+Z, stands after the editors' "Отменить", is greyed when there is
// nothing to take back, and takes back the last deletion when chosen.
TEST_F(UndoDeleteTest, TheEditMenuItemTakesBackTheLastDeletion) {
    StartWith(UndoCards());
    const QList<QAction*> items = form->MenuItem1->actions();
    const qsizetype undo = items.indexOf(form->ActionList1->EditUndo1);
    ASSERT_GE(undo, 0);
    ASSERT_LT(undo + 1, items.size());
    EXPECT_EQ(items[undo + 1], form->undoDeleteAction);
    EXPECT_EQ(form->undoDeleteAction->text(), "&Отменить удаление");
    EXPECT_EQ(form->undoDeleteAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));

    form->MenuItem1->popup(form->mapToGlobal(QPoint(0, 0)));
    EXPECT_FALSE(form->undoDeleteAction->isEnabled());
    form->MenuItem1->close();

    DeleteSection(Node(Tree(), 1));
    ChooseUndoDeleteInTheMenu();
    EXPECT_EQ(Describe(session.karts), Describe(UndoCards()));
    EXPECT_EQ(Tree()->Text(Tree()->Selected()), "Банк");
}

// With a cell editor open, Ctrl+Z undoes the typing and leaves the deletion alone; in the
// notes too.
TEST_F(UndoDeleteTest, CtrlZInATextEditorIsTheEditorsUndo) {
    StartWith(UndoCards());
    session::ClickNode(Tree(), Node(Tree(), 1));  // Банк
    DeleteSection(Node(Tree(), 1));
    session::ClickNode(Tree(), Node(Tree(), 0));
    session::Click(form->ToolButton5);
    session::ClickCell(Grid(), 1, 1);
    session::Type(Grid(), "x");
    QWidget* editor = session::FocusedEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    session::Settle();
    EXPECT_EQ(Grid()->ShownCell(1, 1), "ivan");
    EXPECT_EQ(session.karts.size(), 3u) << "the section stays deleted";

    form->PageControl1->setCurrentIndex(1);
    form->Memo1->setFocus(Qt::OtherFocusReason);
    session::Type(form->Memo1, "y");
    QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session.karts.size(), 3u);
}

}  // namespace

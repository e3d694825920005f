// "Сгенерировать пароль" (Ctrl+G) in the editor of a value cell: a new password in the
// editor, written to the card only as the edit is committed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <string>

#include "store/password_generator.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Node;

class PasswordActionTest : public MainWindowFixture {
protected:
    kt::StringGrid* Grid() { return form->StringGrid1; }
    QAction* Action() { return form->generatePasswordAction; }
    QString Marker() { return form->StatusBar1->PanelText(0); }

    // The editor of a cell of the shown card, opened with F2 in edit mode.
    QLineEdit* OpenEditor(int col, int row) {
        session::ClickCell(Grid(), col, row);
        session::Key(Grid(), Qt::Key_F2);
        return qobject_cast<QLineEdit*>(session::FocusedEditor());
    }
    void CtrlG() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
        session::Settle();
    }
};

bool IsGenerated(const std::string& text) {
    const std::string alphabet = std::string(kelvane::kUpperLetters) +
                                 std::string(kelvane::kLowerLetters) +
                                 std::string(kelvane::kDigits) + std::string(kelvane::kPunctuation);
    return text.size() == kelvane::kGeneratedPasswordLength &&
           text.find_first_not_of(alphabet) == std::string::npos;
}

TEST_F(PasswordActionTest, CtrlGFillsTheValueEditorAndTheCardTakesItOnCommit) {
    StartWith(SampleCards());
    session::ClickNode(form->TreeView1, Node(form->TreeView1, 0));
    EXPECT_FALSE(Action()->isEnabled());
    session::Click(form->ToolButton5);  // edit mode
    QLineEdit* editor = OpenEditor(1, 2);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(Action()->isEnabled());

    CtrlG();
    const std::string first = editor->text().toStdString();
    EXPECT_TRUE(IsGenerated(first)) << first;
    CtrlG();
    const std::string second = editor->text().toStdString();
    EXPECT_TRUE(IsGenerated(second)) << second;
    EXPECT_NE(first, second);
    // Nothing is written yet: not the card, not the marker.
    EXPECT_EQ(session.karts[0].entries[1].value, "qwerty");
    EXPECT_EQ(Marker(), "");

    session::Key(editor, Qt::Key_Return);
    EXPECT_EQ(session.karts[0].entries[1].value, second);
    EXPECT_EQ(Marker(), "*");
    EXPECT_FALSE(Action()->isEnabled());  // the editor is closed
}

TEST_F(PasswordActionTest, AnAbandonedEditKeepsTheOldValue) {
    StartWith(SampleCards());
    session::ClickNode(form->TreeView1, Node(form->TreeView1, 0));
    session::Click(form->ToolButton5);
    QLineEdit* editor = OpenEditor(1, 1);
    ASSERT_NE(editor, nullptr);
    CtrlG();
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);  // undo brings the old text back
    EXPECT_EQ(editor->text(), "ivan");
    CtrlG();
    session::Key(editor, Qt::Key_Escape);
    session::ClickNode(form->TreeView1, Node(form->TreeView1, 1));
    EXPECT_EQ(session.karts[0].entries[0].value, "ivan");
}

TEST_F(PasswordActionTest, OnlyAValueEditorTakesAPassword) {
    StartWith(SampleCards());
    session::ClickNode(form->TreeView1, Node(form->TreeView1, 0));
    session::ClickCell(Grid(), 1, 1);  // view mode: the grid edits nothing
    CtrlG();
    EXPECT_FALSE(Action()->isEnabled());
    EXPECT_EQ(Grid()->Cell(1, 1), "ivan");

    session::Click(form->ToolButton5);
    QLineEdit* name = OpenEditor(0, 2);  // a field name's editor
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(Action()->isEnabled());
    CtrlG();
    EXPECT_EQ(name->text(), "пароль");
    session::Key(name, Qt::Key_Return);
    EXPECT_EQ(session.karts[0].entries[1].name, "пароль");
}

}  // namespace

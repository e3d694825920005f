// The keys a keyboard user looks for: Ctrl+E for the pencil, Space or F4 for the attributes of
// the current entry, Ctrl+Tab from the tree, Ctrl+G outside a value editor, and a word in the
// status bar when typing in view mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "dialogs/attributes_dialog.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Node;

class KeyCommandsTest : public MainWindowFixture {
protected:
    void TearDown() override {
        dialogContext_.reset();
        MainWindowFixture::TearDown();
    }

    kt::StringGrid* Grid() { return form->StringGrid1; }
    kt::TreeView* Tree() { return form->TreeView1; }

    void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(widget, static_cast<Qt::Key>(key), modifiers);
        session::Settle();
    }

    // The title of the attributes dialog when one opens next; it is cancelled.
    void WatchForAttributes(QString* title) {
        dialogContext_ = std::make_unique<QObject>();
        QTimer::singleShot(0, dialogContext_.get(), [title] {
            if (auto* dialog = dynamic_cast<TForm3*>(QApplication::activeModalWidget())) {
                *title = dialog->CheckGroup1->title();
                dialog->reject();
            }
        });
    }

private:
    std::unique_ptr<QObject> dialogContext_;
};

TEST_F(KeyCommandsTest, CtrlESwitchesThePencilFromTheTreeAndTheGrid) {
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 0));
    Press(Tree(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(form->ToolButton5->isChecked());
    EXPECT_EQ(Grid()->ColCount(), 2) << "edit mode";
    Grid()->setFocus(Qt::OtherFocusReason);
    Press(Grid(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(form->ToolButton5->isChecked());
    EXPECT_EQ(Grid()->ColCount(), 3);
    EXPECT_TRUE(form->ToolButton5->ShownHint().contains(QStringLiteral("Ctrl+E")))
        << form->ToolButton5->ShownHint().toStdString();
}

TEST_F(KeyCommandsTest, SpaceOrF4OpensTheAttributesOfTheCurrentEntry) {
    for (const int key : {Qt::Key_Space, Qt::Key_F4}) {
        SCOPED_TRACE(key);
        if (form)
            Exit();
        StartWith(SampleCards());
        session::ClickNode(Tree(), Node(Tree(), 0));
        session::ClickCell(Grid(), 0, 2);
        QString title;
        WatchForAttributes(&title);
        Press(Grid(), key);
        EXPECT_EQ(title, QStringLiteral("пароль"));
    }
}

TEST_F(KeyCommandsTest, CtrlTabSwitchesThePagesFromTheTree) {
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 0));
    ASSERT_EQ(form->PageControl1->currentIndex(), 0);
    Press(Tree(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(Tree()->hasFocus());
    Press(Tree(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
}

// In edit mode Ctrl+G opens the current value's editor with a new password in it, which the
// card takes on Enter; in view mode the status bar says how to get there.
TEST_F(KeyCommandsTest, CtrlGWithoutAnEditorOpensOneOrSaysHow) {
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 0));
    session::ClickCell(Grid(), 0, 1);
    Press(Grid(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(form->StatusBar1->Message().contains(QStringLiteral("Ctrl+E")));
    EXPECT_FALSE(Grid()->Editing());

    Press(Grid(), Qt::Key_E, Qt::ControlModifier);
    Press(Grid(), Qt::Key_G, Qt::ControlModifier);
    auto* editor = qobject_cast<QLineEdit*>(session::FocusedEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().size(), 20);
    EXPECT_EQ(Grid()->Col(), 1);
    const std::string password = editor->text().toStdString();
    Press(editor, Qt::Key_Return);
    EXPECT_EQ(session.karts[0].entries[0].value, password);
}

TEST_F(KeyCommandsTest, TypingInViewModeSaysThatThePencilAllowsEditing) {
    StartWith(SampleCards());
    session::ClickNode(Tree(), Node(Tree(), 0));
    session::ClickCell(Grid(), 0, 1);
    session::Type(Grid(), QStringLiteral("ж"));
    EXPECT_EQ(form->StatusBar1->Message(),
              QStringLiteral("Просмотр: чтобы править, нажмите карандаш (Ctrl+E)"));
    EXPECT_EQ(session.karts, SampleCards());
}

}  // namespace

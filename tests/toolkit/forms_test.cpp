/*
 * Drives the toolkit's main form, dialog, image list, status bar and edit actions as live widgets,
 * by showing windows, sending keys and reading the state back. ShowModal() blocks in an event loop
 * of its own, so the dialog tests queue a zero-delay timer before calling it, and the timer's
 * lambda ends the dialog from inside that loop. The edit action tests share a fixture with two
 * editors in one window, where the focus decides which editor an action changes. Tests that need
 * focus or a native window call kt_test::ShowActive first.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "tests/support/gui_helpers.h"
#include "toolkit/dialog.h"
#include "toolkit/edit_actions.h"
#include "toolkit/image_list.h"
#include "toolkit/main_form_base.h"
#include "toolkit/status_bar.h"

namespace {

// The handler detaches itself and closes the form while show() is still running, so the event has
// to survive losing its handler in the middle of the call. The count is read right after show()
// with no event loop in between, so the handler must run synchronously.
TEST(MainFormTest, ShowHandlerRunsOnShowingAndMayCloseTheWindow) {
    kt::MainForm form;
    int shown = 0;
    form.OnShow.Attach([&] {
        ++shown;
        form.OnShow.Detach();
        form.close();
    });
    form.show();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(form.isVisible());
    form.show();
    EXPECT_EQ(shown, 1);
}

// The counter runs on through the three blocks: an explicit Destroy() brings it to 1, the
// destructor alone brings it to 2, and a detached handler leaves it at 2.
TEST(MainFormTest, DestroyHandlerRunsOnceAndNotWhenDetached) {
    int destroyed = 0;
    {
        kt::MainForm form;
        form.OnDestroy.Attach([&] { ++destroyed; });
        form.Destroy();
        // Neither this second call nor the destructor at the end of the block may raise the event
        // again.
        form.Destroy();
    }
    EXPECT_EQ(destroyed, 1);
    {
        kt::MainForm form;
        form.OnDestroy.Attach([&] { ++destroyed; });
    }
    EXPECT_EQ(destroyed, 2);
    {
        kt::MainForm form;
        form.OnDestroy.Attach([&] { ++destroyed; });
        form.OnDestroy.Detach();
    }
    EXPECT_EQ(destroyed, 2);
}

// QWidget::setWindowFlags() hides a shown widget, so the test asks for more than the flag: the
// form stays visible and keeps the same QWindow, and the hint is read from that native window as
// well as from the form.
TEST(MainFormTest, StayOnTopTogglesTheLiveWindow) {
    kt::MainForm form;
    kt_test::ShowActive(form);
    QWindow* handle = form.windowHandle();
    ASSERT_NE(handle, nullptr);
    form.SetStayOnTop(true);
    EXPECT_TRUE(form.StayOnTop());
    EXPECT_TRUE(handle->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowHandle(), handle);
    form.SetStayOnTop(false);
    EXPECT_FALSE(form.StayOnTop());
    EXPECT_FALSE(handle->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isVisible());
}

// One dialog is run three times, so a result left from an earlier run must not leak into the next:
// after two cancelled runs, SetModalResult(mrOK) has to end the third with mrOK.
TEST(DialogTest, EscAndCloseGiveCancelAndTheResultIsReturned) {
    QWidget owner;
    kt_test::ShowActive(owner);
    kt::Dialog dialog(&owner);
    dialog.SetClientSize(169, 78);
    EXPECT_EQ(dialog.size(), QSize(169, 78));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));

    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.ShowModal(), kt::mrCancel);
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    EXPECT_EQ(dialog.ShowModal(), kt::mrCancel);
    QTimer::singleShot(0, &dialog, [&] { dialog.SetModalResult(kt::mrOK); });
    EXPECT_EQ(dialog.ShowModal(), kt::mrOK);
}

// A window manager's minimise button, where one is still drawn: over a shown owner the dialog
// goes with the application; without one (the password at start) it comes back at once.
TEST(DialogTest, MinimisedItComesBackOnlyWhenItsOwnerIsNotShown) {
    for (const bool ownerShown : {false, true}) {
        QWidget owner;
        if (ownerShown)
            kt_test::ShowActive(owner);
        kt::Dialog dialog(&owner);
        dialog.SetClientSize(169, 78);
        bool stayedMinimised = false;
        // Runs inside the modal loop, once the dialog is up. The state is saved in a variable
        // because it has to be read before Esc closes the dialog, while the comparison comes after
        // ShowModal() returns.
        QTimer::singleShot(0, &dialog, [&] {
            static_cast<void>(QTest::qWaitForWindowExposed(&dialog));
            dialog.showMinimized();
            // Two rounds, so that a reaction posted while the minimising is handled is delivered
            // as well before the state is read.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            stayedMinimised = dialog.isMinimized();
            EXPECT_TRUE(dialog.isVisible()) << ownerShown;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.ShowModal(), kt::mrCancel) << ownerShown;
        // With the owner hidden the dialog must have come back (false); with the owner shown it
        // must still be minimised (true).
        EXPECT_EQ(stayedMinimised, ownerShown);
    }
}

TEST(ImageListTest, EveryImageIndexHasAPicture) {
    kt::ImageList images;
    for (int index : {0, 9, 10, 48, 61, 62, 65, 79, 82, 1000}) {
        const QIcon icon = images.Icon(index);
        EXPECT_FALSE(icon.isNull()) << index;
        // An icon that is not null can still fail to give a pixmap, so a 16 by 16 one is requested
        // too. The list of indices ends far out, at 1000, and even that one must give a picture.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << index;
    }
}

TEST(StatusBarTest, PanelZeroHoldsTheText) {
    kt::StatusBar bar;
    bar.SetPanelText(0, QStringLiteral("*"));
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("*"));
    // Writing to panel 3 is dropped without failing, and reading it back gives an empty string.
    bar.SetPanelText(3, QStringLiteral("ignored"));
    EXPECT_EQ(bar.PanelText(3), QString());
}

TEST(StatusBarTest, AMessagePassesAndLeavesThePanelAlone) {
    kt::StatusBar bar;
    bar.SetPanelText(0, QStringLiteral("*"));
    bar.ShowMessage(QStringLiteral("Скопировано"), 10);
    EXPECT_EQ(bar.Message(), QStringLiteral("Скопировано"));
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("*"));
    // The message goes by itself after the time given to ShowMessage(), so the test waits for it
    // to empty. The panel is read before and after, since the two texts must not share storage.
    EXPECT_TRUE(kt_test::WaitFor([&] { return bar.Message().isEmpty(); }));
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("*"));
}

TEST(StatusBarTest, ALongMessageNeverWidensTheBar) {
    kt::StatusBar bar;
    const int before = bar.minimumSizeHint().width();
    const QString text =
        QStringLiteral("Скопировано; будет убрано из буфера через 30 с").repeated(8);
    bar.ShowMessage(text);
    // The minimum width must not depend on the message, or a long one would force the window
    // wider. Message() still returns the whole text, so any shortening is a matter of display.
    EXPECT_EQ(bar.minimumSizeHint().width(), before);
    EXPECT_EQ(bar.Message(), text) << "the whole text is kept";
}

// Both editors are children of the window and are deleted with it. The actions are declared after
// the window and so are destroyed before it.
class EditActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        line = new QLineEdit(QStringLiteral("line text"), &window);
        memo = new QPlainTextEdit(QStringLiteral("memo text"), &window);
        layout->addWidget(line);
        layout->addWidget(memo);
        actions = std::make_unique<kt::EditActions>(&window);
        kt_test::ShowActive(window);
    }

    QWidget window;
    QLineEdit* line = nullptr;
    QPlainTextEdit* memo = nullptr;
    std::unique_ptr<kt::EditActions> actions;
};

TEST_F(EditActionsTest, ActOnTheFocusedLineEdit) {
    line->setFocus();
    actions->EditSelectAll1->trigger();
    EXPECT_EQ(line->selectedText(), QStringLiteral("line text"));
    actions->EditCut1->trigger();
    EXPECT_EQ(line->text(), QString());
    // The cut left "line text" on the clipboard; pasting it twice gives "line textline text", as
    // the cursor stands after the first paste.
    actions->EditPaste1->trigger();
    actions->EditPaste1->trigger();
    EXPECT_EQ(line->text(), QStringLiteral("line textline text"));
    actions->EditSelectAll1->trigger();
    actions->EditDelete1->trigger();
    EXPECT_EQ(line->text(), QString());
    // One undo takes back the deletion alone, not the pastes before it.
    actions->EditUndo1->trigger();
    EXPECT_EQ(line->text(), QStringLiteral("line textline text"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("memo text"));
}

TEST_F(EditActionsTest, ActOnTheFocusedMemoAndByShortcut) {
    memo->setFocus();
    actions->EditSelectAll1->trigger();
    actions->EditCopy1->trigger();
    actions->EditDelete1->trigger();
    EXPECT_EQ(memo->toPlainText(), QString());
    // Ctrl+V arrives as a key press instead of a trigger. Delete must have left the clipboard
    // alone, since the text pasted here is what EditCopy1 put there.
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("memo text"));
    EXPECT_EQ(line->text(), QStringLiteral("line text"));
}

TEST_F(EditActionsTest, DoNothingWithoutAFocusedEditor) {
    // The window itself takes the focus and is no editor, so the three actions that would change
    // text have no target and must leave both editors as they were.
    window.setFocus();
    for (QAction* action : {actions->EditCut1, actions->EditPaste1, actions->EditDelete1}) {
        action->trigger();
    }
    EXPECT_EQ(line->text(), QStringLiteral("line text"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("memo text"));
    EXPECT_EQ(actions->EditSelectAll1->text(), QStringLiteral("Вы&делить все..."));
    EXPECT_EQ(actions->EditDelete1->shortcut(), QKeySequence(Qt::Key_Delete));
}

}  // namespace

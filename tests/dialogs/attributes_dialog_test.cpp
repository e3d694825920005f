/*
 * Tests the dialog in which the user ticks an entry's two flags. Each test builds a TForm3 on the
 * fixture's modified flag and either examines the fresh form or drives it through RunModal with
 * simulated clicks and keys. The modal result and the modified flag are checked apart from each
 * other: a click on a box sets the flag whichever button then ends the dialog, while setting the
 * boxes from code leaves it alone.
 */
#include "dialogs/attributes_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "tests/dialogs/dialog_driver.h"

namespace {

using dialogs_test::RunModal;

// A click on the box's tick mark, where a user aims.
void ClickBox(QCheckBox* box) {
    // The point is 8 pixels from the left edge at half the height, because QTest would otherwise
    // click the centre of the widget, which lies on the text or beyond it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

class AttributesDialogTest : public ::testing::Test {
protected:
    // The dialog holds on to this variable and writes to it during the run. Google Test builds a
    // new fixture for each test, so it starts false without a SetUp.
    bool modified = false;  // the run's modified flag
};

// Equal minimum and maximum sizes are what make the window fixed. Both boxes start unticked, since
// SetChecked has not been called.
TEST_F(AttributesDialogTest, FormLayout) {
    TForm3 dialog(nullptr, modified);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Атрибуты"));
    EXPECT_EQ(dialog.size(), QSize(209, 140));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.CheckGroup1->geometry(), QRect(8, 0, 193, 97));
    EXPECT_EQ(dialog.BitBtn1->geometry(), QRect(8, 104, 88, 30));
    EXPECT_EQ(dialog.BitBtn2->geometry(), QRect(112, 104, 88, 30));
    EXPECT_EQ(dialog.Item0->text(), QStringLiteral("Скрытое"));
    EXPECT_EQ(dialog.Item1->text(), QStringLiteral("Гиперссылка"));
    EXPECT_EQ(dialog.BitBtn1->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.BitBtn2->text(), QStringLiteral("Отмена"));
    EXPECT_TRUE(dialog.BitBtn1->isDefault());
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog.Item0->isChecked());
    EXPECT_FALSE(dialog.Item1->isChecked());
}

TEST_F(AttributesDialogTest, CaptionIsTheEntryNameAsItStands) {
    TForm3 dialog(nullptr, modified);
    dialog.SetCaption("Логин & пароль");
    // A single & in a group box title would mark a shortcut letter and not be shown, so SetCaption
    // has to double it.
    EXPECT_EQ(dialog.CheckGroup1->title(), QStringLiteral("Логин && пароль"));
    dialog.SetCaption("");
    EXPECT_TRUE(dialog.CheckGroup1->title().isEmpty());
}

// Bits above the lowest two are dropped: 7 (binary 111) ticks both boxes and reads back as 3, and
// 0xFC ticks neither and reads back as 0. A caller that needs the higher bits must keep them
// itself.
TEST_F(AttributesDialogTest, BoxesFollowBitsZeroAndOneOnly) {
    struct Case {
        std::uint8_t attr;
        bool hidden;
        bool link;
        std::uint8_t checked;
    };
    for (const Case& c :
         {Case{0, false, false, 0}, Case{1, true, false, 1}, Case{2, false, true, 2},
          Case{3, true, true, 3}, Case{7, true, true, 3}, Case{0xFC, false, false, 0}}) {
        TForm3 dialog(nullptr, modified);
        dialog.SetChecked(c.attr);
        // The cast makes a failure print the number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(dialog.Item0->isChecked(), c.hidden) << int(c.attr);
        EXPECT_EQ(dialog.Item1->isChecked(), c.link) << int(c.attr);
        EXPECT_EQ(dialog.Checked(), c.checked) << int(c.attr);
    }
    EXPECT_FALSE(modified) << "ticking boxes from attr is no click";
}

// What the user does in the dialog, as a user does it, and what comes of it: OK without a
// click keeps the flags and changes nothing; a click on a box marks the database modified,
// even when the dialog is then cancelled.
TEST_F(AttributesDialogTest, ClicksAndTheButtonThatEndsTheDialog) {
    enum class Action { kEnter, kUntickHiddenThenOk, kTickLinkThenEsc };
    struct Case {
        const char* name;
        std::uint8_t attr;
        Action action;
        kt::ModalResult result;
        std::uint8_t checked;  // only after OK
        bool modified;
    };
    const Case cases[] = {
        {"OK without touching a box", 3, Action::kEnter, kt::mrOK, 3, false},
        {"unticking Hidden, OK", 3, Action::kUntickHiddenThenOk, kt::mrOK, 2, true},
        {"a click, then Cancel", 0, Action::kTickLinkThenEsc, kt::mrCancel, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset by hand, because all the cases share one fixture and an earlier case may have set
        // it.
        modified = false;
        TForm3 dialog(nullptr, modified);
        dialog.SetChecked(c.attr);
        const kt::ModalResult result = RunModal(dialog, [&] {
            switch (c.action) {
                case Action::kEnter:
                    // The key goes to the dialog, not to a button, so it is the default button
                    // that has to answer it.
                    QTest::keyClick(&dialog, Qt::Key_Return);
                    break;
                case Action::kUntickHiddenThenOk:
                    ClickBox(dialog.Item0);
                    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
                    break;
                case Action::kTickLinkThenEsc:
                    ClickBox(dialog.Item1);
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                    break;
            }
        });
        EXPECT_EQ(result, c.result);
        // After Cancel the ticks are not compared: the third case leaves Item1 ticked although its
        // checked value is 0.
        if (c.result == kt::mrOK) {
            EXPECT_EQ(dialog.Checked(), c.checked);
        }
        EXPECT_EQ(modified, c.modified);
    }
}

// A window manager that still shows a close box (openbox does) closes the dialog as Cancel.
TEST_F(AttributesDialogTest, TheWindowsCloseBoxIsCancel) {
    TForm3 dialog(nullptr, modified);
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    const kt::ModalResult result = RunModal(dialog, [&] {
        ClickBox(dialog.Item0);
        // This stands in for the window manager's close box, which the test cannot click.
        dialog.close();
    });
    EXPECT_EQ(result, kt::mrCancel);
    EXPECT_TRUE(modified);  // a click, as with Cancel
}

// Fixed on the window manager's side too, and transient for the main window it is shown over.
TEST_F(AttributesDialogTest, TheWindowIsFixedAndBelongsToItsOwner) {
    QWidget owner;
    owner.show();
    TForm3 dialog(&owner, modified);
    RunModal(dialog, [&] {
        QWindow* window = dialog.windowHandle();
        // A failed ASSERT leaves only this lambda; RunModal then closes the dialog, so the test
        // does not hang.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->minimumSize(), QSize(209, 140));
        EXPECT_EQ(window->maximumSize(), QSize(209, 140));
        ASSERT_NE(owner.windowHandle(), nullptr);
        EXPECT_EQ(window->transientParent(), owner.windowHandle());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
}

TEST_F(AttributesDialogTest, KeyboardToggleCountsAsAClick) {
    TForm3 dialog(nullptr, modified);
    const kt::ModalResult result = RunModal(dialog, [&] {
        // Space toggles the box that has the focus, so the focus is set first, as Tab would do.
        dialog.Item0->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog.Item0, Qt::Key_Space);
        QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    });
    EXPECT_EQ(result, kt::mrCancel);
    // Cancel does not put the tick back; the caller has to go by the modal result.
    EXPECT_TRUE(dialog.Item0->isChecked());
    EXPECT_TRUE(modified);
}

}  // namespace

/*
 * Tests the password dialog from its layout to the keys and lines it hands over. Each test builds
 * a TForm2 on a path in a temporary directory; whether a database exists there decides between the
 * form with one field and the one with two. RunModal then types and clicks as a user would, and
 * the test reads the modal result, Result() and the message boxes. Those boxes are normally
 * scripted, recorded without being shown; a few runs switch to the real ones, which a timer
 * closes.
 */
#include "dialogs/password_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <string>

#include "store/cipher.h"
#include "store/database_file.h"
#include "tests/dialogs/dialog_driver.h"
#include "toolkit/message_box.h"
#include "toolkit/plain_text.h"

namespace {

using dialogs_test::RunModal;
using dialogs_test::TypeText;

// Covers Cyrillic, Latin and an empty last line. Tests that open a database compare the result
// with exactly this list, so the check lines added for the file must be gone again and the empty
// line must not be.
const Lines kCardLines = {"первая строка", "second line", ""};

class PasswordDialogTest : public ::testing::Test {
protected:
    // The record of shown boxes is shared by the whole program, so it is cleared before and after
    // each test; otherwise a count of one could include a box from an earlier test.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("my.kvd")).toStdString();
        kt::MessageBoxScript::Reset();
    }
    void TearDown() override { kt::MessageBoxScript::Reset(); }

    // AddCheckLines changes the list it is given, so it works on a copy and kCardLines stays what
    // the reader should get back.
    void WriteDatabase(const std::string& password) {
        Lines lines = kCardLines;
        kelvane::AddCheckLines(lines);
        kelvane::WriteDatabase(dbPath, kelvane::DeriveKeys(password), lines);
    }

    // Uses key events rather than setText, so that the dialog sees the same input as from a
    // keyboard. The old text is selected and deleted first, because typing would otherwise add to
    // it.
    void Retype(TForm2& dialog, const QString& text) {
        dialog.Edit1->selectAll();
        QTest::keyClick(dialog.Edit1, Qt::Key_Backspace);
        TypeText(dialog.Edit1, text);
    }

    // Holds the scripted boxes. The runs with real boxes take the text from the QMessageBox on
    // screen instead.
    static const std::vector<kt::MessageBoxScript::Shown>& Boxes() {
        return kt::MessageBoxScript::ShownBoxes();
    }

    QTemporaryDir dir;
    // SetUp only chooses the path. No file is there until a test writes one, so a test that does
    // not call WriteDatabase gets the form for a new database.
    std::string dbPath;
};

// An existing database asks once.
TEST_F(PasswordDialogTest, FormLayout) {
    // The file has to be there before the dialog is built, since the constructor already picks the
    // form.
    WriteDatabase("верный");
    TForm2 dialog(nullptr, dbPath);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Введите пароль"));
    EXPECT_EQ(dialog.size(), QSize(169, 157));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.PurposeLabel->text(), QStringLiteral("Пароль базы:"));
    EXPECT_EQ(dialog.FileNameLabel->text(), QStringLiteral("my.kvd"));
    EXPECT_EQ(dialog.FileNameLabel->toolTip(), QString::fromStdString(dbPath));
    EXPECT_EQ(dialog.Edit1->geometry(), QRect(8, 46, 153, 23));
    EXPECT_EQ(dialog.ShowPasswordBox->geometry(), QRect(8, 77, 153, 19));
    EXPECT_EQ(dialog.ShowPasswordBox->text(), QStringLiteral("&Показать пароль"));
    EXPECT_FALSE(dialog.ShowPasswordBox->isChecked());
    EXPECT_EQ(dialog.HintLabel->geometry(), QRect(8, 98, 153, 17));
    EXPECT_TRUE(dialog.HintLabel->text().isEmpty());
    EXPECT_EQ(dialog.BitBtn1->geometry(), QRect(8, 119, 75, 30));
    EXPECT_EQ(dialog.BitBtn2->geometry(), QRect(88, 119, 75, 30));
    EXPECT_EQ(dialog.BitBtn1->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.BitBtn2->text(), QStringLiteral("Отмена"));
    EXPECT_TRUE(dialog.BitBtn1->isDefault());
    // Tab goes from the password straight to OK and Cancel; the box that shows the password comes
    // last, although it stands above the buttons.
    EXPECT_EQ(dialog.Edit1->nextInFocusChain(), dialog.BitBtn1);
    EXPECT_EQ(dialog.BitBtn1->nextInFocusChain(), dialog.BitBtn2);
    EXPECT_EQ(dialog.BitBtn2->nextInFocusChain(), dialog.ShowPasswordBox);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(dialog.Edit1->text().isEmpty());
    // A null Edit2 is how the form with one field is told from the other, so code that uses Edit2
    // must check it first.
    EXPECT_EQ(dialog.Edit2, nullptr);
}

// A database not there yet asks twice: the second field below the first, the dialog still
// fixed-size, Tab from field to field.
TEST_F(PasswordDialogTest, FormLayoutOfANewDatabase) {
    TForm2 dialog(nullptr, dbPath);
    ASSERT_NE(dialog.Edit2, nullptr);
    // The second field adds 31 pixels, its height of 23 and a gap of 8: 157 becomes 188, and what
    // stands below moves by as much, the toggle from 77 to 108, the hint from 98 to 129 and the
    // buttons from 119 to 150.
    EXPECT_EQ(dialog.size(), QSize(169, 188));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.PurposeLabel->text(), QStringLiteral("Пароль новой базы:"));
    EXPECT_EQ(dialog.Edit1->geometry(), QRect(8, 46, 153, 23));
    EXPECT_EQ(dialog.Edit2->geometry(), QRect(8, 77, 153, 23));
    EXPECT_EQ(dialog.ShowPasswordBox->geometry(), QRect(8, 108, 153, 19));
    EXPECT_EQ(dialog.HintLabel->geometry(), QRect(8, 129, 153, 17));
    EXPECT_EQ(dialog.BitBtn1->geometry(), QRect(8, 150, 75, 30));
    EXPECT_EQ(dialog.BitBtn2->geometry(), QRect(88, 150, 75, 30));
    // The purpose line, the toggle and the warning fit the small dialog uncut.
    for (const QString& text : {dialog.PurposeLabel->text(), QStringLiteral("Пароль базы:"),
                                QStringLiteral("Включён Caps Lock")})
        EXPECT_LE(dialog.HintLabel->fontMetrics().horizontalAdvance(text),
                  dialog.HintLabel->width())
            << text.toStdString();
    // A translation or font that makes the label wider than the 153 pixels of the box fails here
    // instead of being cut on screen.
    EXPECT_LE(dialog.ShowPasswordBox->sizeHint().width(), dialog.ShowPasswordBox->width());
    EXPECT_EQ(dialog.Edit2->placeholderText(), QStringLiteral("Повторите пароль"));
    EXPECT_EQ(dialog.Edit2->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.Edit1->nextInFocusChain(), dialog.Edit2);
    EXPECT_EQ(dialog.Edit2->nextInFocusChain(), dialog.BitBtn1);
    EXPECT_EQ(dialog.BitBtn1->nextInFocusChain(), dialog.BitBtn2);
}

// A window manager that still shows a close box (openbox does) closes the dialog as Cancel.
TEST_F(PasswordDialogTest, TheWindowsCloseBoxIsCancel) {
    TForm2 dialog(nullptr, dbPath);
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint);
    const kt::ModalResult result = RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("typed"));
        dialog.close();
    });
    EXPECT_EQ(result, kt::mrCancel);
    // The typed password is cleared on Cancel as well as on OK, so it does not stay in the widget
    // after the dialog has ended.
    EXPECT_TRUE(dialog.Edit1->text().isEmpty());
    EXPECT_FALSE(dialog.Result().newDatabase);
}

// Shown at start, before its owner the main window: fixed on the window manager's side too,
// and transient for that owner.
TEST_F(PasswordDialogTest, TheWindowIsFixedAndBelongsToItsOwnerNotShownYet) {
    // With an existing file the form has one field, which is where the height of 157 below comes
    // from.
    WriteDatabase("верный");
    QWidget owner;
    TForm2 dialog(&owner, dbPath);
    RunModal(dialog, [&] {
        QWindow* window = dialog.windowHandle();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->minimumSize(), QSize(169, 157));
        EXPECT_EQ(window->maximumSize(), QSize(169, 157));
        EXPECT_FALSE(owner.isVisible());
        // Checked before the comparison: if neither window had a handle, both sides would be null
        // and the next line would pass without proving anything.
        ASSERT_NE(window->transientParent(), nullptr);
        EXPECT_EQ(window->transientParent(), owner.windowHandle());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
}

TEST_F(PasswordDialogTest, TypedCharactersAreShownAsStars) {
    TForm2 dialog(nullptr, dbPath);
    RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("пароль"));
        // Six Cyrillic letters give six stars: the mask counts characters, not the twelve bytes
        // they take in UTF-8.
        EXPECT_EQ(dialog.Edit1->displayText(), QStringLiteral("******"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
}

TEST_F(PasswordDialogTest, EmptyPasswordDoesNothingOnEnterOrClick) {
    TForm2 dialog(nullptr, dbPath);
    // A copy taken before the run, so that the last checks can show that neither attempt derived
    // keys from the empty text.
    const Keys before = dialog.Result().dbKey.keys;
    const kt::ModalResult result = RunModal(dialog, [&] {
        // Enter and a click are both tried, since they reach the acceptance code by different
        // ways. Neither may close the dialog or open a box.
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, kt::mrCancel);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(dialog.Result().dbKey.keys, before);
    EXPECT_FALSE(dialog.Result().newDatabase);
}

// Enter in the first field goes on to the second; Enter there accepts.
TEST_F(PasswordDialogTest, MissingFileIsANewDatabaseWithTheTypedPassword) {
    TForm2 dialog(nullptr, dbPath);
    const kt::ModalResult result = RunModal(dialog, [&] {
        // The space and the ё must reach the key derivation unchanged: the keys are compared below
        // with those derived from the same text directly.
        TypeText(dialog.Edit1, QStringLiteral("Ключ ё"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), dialog.Edit2);
        // Typed into whatever has the focus, so the text lands in the second field only if Enter
        // really moved on to it.
        TypeText(QApplication::focusWidget(), QStringLiteral("Ключ ё"));
        QTest::keyClick(dialog.Edit2, Qt::Key_Return);
    });
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(result, kt::mrOK);
    EXPECT_TRUE(dialog.Result().newDatabase);
    EXPECT_EQ(dialog.Result().dbKey.keys, kelvane::DeriveKeys("Ключ ё"));
    // A new database starts without lines, not even check lines.
    EXPECT_TRUE(dialog.Result().dbLines.empty());
    EXPECT_FALSE(std::filesystem::exists(dbPath)) << "nothing is written before exit";
    EXPECT_TRUE(dialog.Edit1->text().isEmpty()) << "the password does not stay in the edit";
    EXPECT_TRUE(dialog.Edit2->text().isEmpty());
}

// Two entries that differ: told so, through the real box too; the second field is emptied and
// the first entry selected with the focus, so that the user types both again.
TEST_F(PasswordDialogTest, ANewPasswordTypedDifferentlyIsAskedAgain) {
    // The scripted run proves the caption, the text and the icon; the real one proves that focus
    // and selection are still right after another window has been open.
    for (const bool realBox : {false, true}) {
        SCOPED_TRACE(realBox ? "real box" : "scripted box");
        kt::MessageBoxScript::Reset();
        if (realBox)
            kt::MessageBoxScript::Disable();
        TForm2 dialog(nullptr, dbPath);
        QString boxText;
        QTimer closer;
        // A real box runs its own event loop inside the keyClick that opened it, so the script
        // stands still until something closes the box. This timer does that from within the loop.
        // While no box is open, the active modal widget is the dialog, the cast gives null and the
        // tick does nothing.
        QObject::connect(&closer, &QTimer::timeout, &dialog, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // Taken before the key is sent, because Enter closes the box.
            boxText = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        if (realBox)
            closer.start(0);
        const kt::ModalResult result = RunModal(dialog, [&] {
            TypeText(dialog.Edit1, QStringLiteral("первый"));
            QTest::keyClick(dialog.Edit1, Qt::Key_Tab);
            // One letter more than the first entry, so both fields are filled and only the
            // comparison can refuse them.
            TypeText(QApplication::focusWidget(), QStringLiteral("перввый"));
            QTest::keyClick(dialog.Edit2, Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible());
            QApplication::setActiveWindow(&dialog);  // offscreen does not, after a box
            EXPECT_EQ(QApplication::focusWidget(), dialog.Edit1);
            EXPECT_EQ(dialog.Edit1->selectedText(), QStringLiteral("первый"));
            EXPECT_TRUE(dialog.Edit2->text().isEmpty());
            // Replaces the selected text. Without the selection the field would hold both words,
            // the entries would differ again and the dialog would not accept.
            TypeText(QApplication::focusWidget(), QStringLiteral("второй"));
            QTest::keyClick(dialog.Edit1, Qt::Key_Tab);
            TypeText(QApplication::focusWidget(), QStringLiteral("второй"));
            QTest::keyClick(dialog.Edit2, Qt::Key_Return);
        });
        // Scripted boxes are switched on again before the checks, because a failing ASSERT would
        // leave the test with them still off.
        kt::MessageBoxScript::Enable();
        EXPECT_EQ(result, kt::mrOK);
        const QString told =
            QStringLiteral("Пароли не совпадают. Введите пароль и повторите его ещё раз.");
        if (realBox) {
            EXPECT_EQ(boxText, told);
        } else {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(Boxes()[0].text, told);
            EXPECT_EQ(Boxes()[0].icon, kt::MsgIcon::kError);
        }
        // The keys come from the second pair of entries; nothing of the refused one is left in the
        // result.
        EXPECT_EQ(dialog.Result().dbKey.keys, kelvane::DeriveKeys("второй"));
        EXPECT_TRUE(dialog.Result().newDatabase);
    }
}

// A modern file opens through the dialog: its derivation runs off this thread, the dialog
// disabled and the busy cursor shown meanwhile.
TEST_F(PasswordDialogTest, AModernDatabaseOpensWithTheBusyCursorMeanwhile) {
    // The key is made by MakeModernKey and not by DeriveKeys, which gives the file the modern
    // format that the last check looks for. The dialog is not told the format: it has to find it
    // in the file.
    Lines lines = kCardLines;
    kelvane::AddCheckLines(lines);
    kelvane::WriteDatabase(
        dbPath, kelvane::DatabaseKey(kelvane::MakeModernKey("верный", kelvane::kMinimumKdf)),
        lines);
    TForm2 dialog(nullptr, dbPath);
    bool sawBusy = false;
    QTimer watcher;
    // The timer can fire only if this thread still handles events during the derivation, so
    // sawBusy also shows that the window was not frozen. Cursor and disabled state are tested in
    // the same tick because they have to hold together.
    QObject::connect(&watcher, &QTimer::timeout, &dialog, [&] {
        if (QApplication::overrideCursor() != nullptr &&
            QApplication::overrideCursor()->shape() == Qt::BusyCursor && !dialog.isEnabled())
            sawBusy = true;
    });
    watcher.start(1);
    const kt::ModalResult result = RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("неверный"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        // The key event returns once the attempt is over, so these lines already see its outcome:
        // the dialog is open and enabled again, ready for the second try.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isEnabled());
        Retype(dialog, QStringLiteral("верный"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    });
    EXPECT_EQ(result, kt::mrOK);
    EXPECT_TRUE(sawBusy);
    // Override cursors are stacked in Qt, so each one set needs its own restore. A null here shows
    // that the refused attempt and the accepted one both took theirs back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, QStringLiteral("Неверный пароль или файл повреждён"));
    EXPECT_EQ(dialog.Result().dbLines, kCardLines);
    EXPECT_EQ(dialog.Result().dbKey.format, kelvane::DatabaseFormat::kModern);
}

// The first attempt goes through Enter and the second through a click, on one and the same dialog.
// The lines and keys at the end must come from the second attempt alone, with nothing kept from
// the first.
TEST_F(PasswordDialogTest, WrongPasswordIsRefusedThenTheRightOneReadsTheFileAfresh) {
    WriteDatabase("верный");
    TForm2 dialog(nullptr, dbPath);
    const kt::ModalResult result = RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("неверный"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        // The refused text stays in the field, so that a small slip can be corrected.
        EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("неверный"));
        Retype(dialog, QStringLiteral("верный"));
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(result, kt::mrOK);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(Boxes()[0].text, QStringLiteral("Неверный пароль или файл повреждён"));
    EXPECT_EQ(Boxes()[0].icon, kt::MsgIcon::kError);
    // A refusal offers nothing to choose, so the box has only an OK button.
    EXPECT_EQ(Boxes()[0].buttons, kt::MsgButtons::kOk);
    EXPECT_EQ(dialog.Result().dbLines, kCardLines);
    EXPECT_EQ(dialog.Result().dbKey.keys, kelvane::DeriveKeys("верный"));
    EXPECT_FALSE(dialog.Result().newDatabase);
}

// A wrong password, then the file gone: the new database starts without the lines the wrong
// password deciphered.
TEST_F(PasswordDialogTest, AFileGoneAfterAWrongPasswordLeavesNoLinesBehind) {
    WriteDatabase("верный");
    TForm2 dialog(nullptr, dbPath);
    const kt::ModalResult result = RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("неверный"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        ASSERT_TRUE(dialog.isVisible());
        // The file goes while the dialog is open, so the form chosen at construction no longer
        // fits and the next OK has to notice it.
        std::remove(dbPath.c_str());
        Retype(dialog, QStringLiteral("новый"));
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        // A new database now: its password is asked twice.
        ASSERT_NE(dialog.Edit2, nullptr);
        // That OK only turned the form into the one with two fields. The first field keeps its
        // text, so just the repeat is typed before Enter accepts.
        EXPECT_TRUE(dialog.isVisible());
        TypeText(dialog.Edit2, QStringLiteral("новый"));
        QTest::keyClick(dialog.Edit2, Qt::Key_Return);
    });
    EXPECT_EQ(result, kt::mrOK);
    EXPECT_TRUE(dialog.Result().newDatabase);
    EXPECT_TRUE(dialog.Result().dbLines.empty());
}

// After the error box the refused text is selected in the focused field, whether OK was
// pressed by Enter or by a click, and through the real box as well: typing replaces it.
TEST_F(PasswordDialogTest, AfterAWrongPasswordTypingReplacesTheText) {
    // The cases differ in what can disturb the focus: Enter leaves it in the field, a click moves
    // it to the button, and a real box takes it to another window. The dialog has to end in the
    // same state after each.
    struct Case {
        const char* what;
        bool click;    // the OK button clicked, which takes the focus, instead of Enter
        bool realBox;  // the real message box, closed by Enter
    };
    const Case cases[] = {
        {"Enter", false, false},
        {"click", true, false},
        {"real box", true, true},
    };
    WriteDatabase("верный");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kt::MessageBoxScript::Reset();
        if (c.realBox)
            kt::MessageBoxScript::Disable();
        TForm2 dialog(nullptr, dbPath);
        // Every real box is closed by Enter, also one that a failing case shows again.
        int boxesSeen = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &dialog, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // Only the expected text is counted. A different box is closed all the same, so the
            // run does not hang, but the count then stays at 0 and the check at the end fails.
            boxesSeen += box->text() == "Неверный пароль или файл повреждён" ? 1 : 0;
            QTest::keyClick(box, Qt::Key_Return);
        });
        if (c.realBox)
            closer.start(0);
        const kt::ModalResult result = RunModal(dialog, [&] {
            TypeText(dialog.Edit1, QStringLiteral("неверный"));
            if (c.click) {
                QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            } else {
                QTest::keyClick(dialog.Edit1, Qt::Key_Return);
            }
            QApplication::setActiveWindow(&dialog);  // offscreen does not, after a box
            EXPECT_EQ(QApplication::focusWidget(), dialog.Edit1);
            // Start 0 and a length of 8 mean that the whole of the refused word is selected, not
            // just a part of it.
            EXPECT_EQ(dialog.Edit1->selectionStart(), 0);
            EXPECT_EQ(dialog.Edit1->selectionLength(), QStringLiteral("неверный").size());
            // Typed over the selection. Had the selection been lost, the field would hold the two
            // words run together and the password would be refused again.
            TypeText(QApplication::focusWidget(), QStringLiteral("верный"));
            EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("верный"));
            QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        });
        // Back to scripted boxes before the checks and the next case, whatever this case used.
        kt::MessageBoxScript::Enable();
        EXPECT_EQ(result, kt::mrOK);
        EXPECT_EQ(dialog.Result().dbLines, kCardLines);
        if (c.realBox) {
            EXPECT_EQ(boxesSeen, 1);
        } else {
            EXPECT_EQ(Boxes().size(), 1u);
        }
    }
}

// A refused password followed by Cancel must not look like a new database to the caller, which
// would otherwise go on with an empty one in place of the file.
TEST_F(PasswordDialogTest, CancelAfterAWrongPasswordLeavesTheDatabaseUnmodified) {
    WriteDatabase("right");
    TForm2 dialog(nullptr, dbPath);
    const kt::ModalResult result = RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("wrong"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    });
    EXPECT_EQ(result, kt::mrCancel);
    EXPECT_FALSE(dialog.Result().newDatabase);
    EXPECT_EQ(Boxes().size(), 1u);
}

// Esc is sent to the field and not to the dialog, so it has to pass up from the edit, where the
// focus is while typing. The field is empty afterwards, as after any Cancel.
TEST_F(PasswordDialogTest, EscCancelsWhateverWasTyped) {
    TForm2 dialog(nullptr, dbPath);
    const kt::ModalResult result = RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("typed"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
    });
    EXPECT_EQ(result, kt::mrCancel);
    EXPECT_FALSE(dialog.Result().newDatabase);
    EXPECT_TRUE(dialog.Edit1->text().isEmpty());
}

TEST_F(PasswordDialogTest, AReadErrorIsShownInTheErrorBoxAndTheDialogStays) {
    // A file that deciphers to no lines at all has no check line.
    QFile empty(QString::fromStdString(dbPath));
    // Opening for writing and closing again leaves a file of zero bytes. It exists, so the dialog
    // asks once and tries to read it instead of starting a new database.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    TForm2 dialog(nullptr, dbPath);
    const kt::ModalResult result = RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("any"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        // As after a wrong password, the text stays, so the user can try again without retyping
        // it.
        EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("any"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, kt::mrCancel);
    ASSERT_EQ(Boxes().size(), 1u);
    // The caption tells the two failures apart: a read error carries the program's name, a wrong
    // password the caption Ошибка.
    EXPECT_EQ(Boxes()[0].caption, QStringLiteral("Kelvane"));
    EXPECT_EQ(Boxes()[0].icon, kt::MsgIcon::kError);
    // Only the presence of a message is checked, so its wording can change without breaking the
    // test.
    EXPECT_FALSE(Boxes()[0].text.isEmpty());
    EXPECT_FALSE(dialog.Result().newDatabase);
}

// A long name is cut in its middle, so that both its start and its ending show; the tool
// tip holds the whole path as plain text, markup and all.
TEST_F(PasswordDialogTest, ALongFileNameIsElidedInTheMiddleAndWholeInTheToolTip) {
    // The name is too wide for the label, and the <b> in it would turn the tool tip into rich text
    // if it were not escaped.
    const QString name = QStringLiteral("очень-длинное-имя-базы-паролей-<b>дома-2026.kvd");
    const std::string path = dir.filePath(name).toStdString();
    TForm2 dialog(nullptr, path);
    const QString shown = dialog.FileNameLabel->text();
    // U+2026 is the single ellipsis character that Qt puts where it cuts a text. With the start
    // and the ending checked below, it can only stand between them.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("очень"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".kvd"))) << shown.toStdString();
    EXPECT_LE(dialog.FileNameLabel->fontMetrics().horizontalAdvance(shown),
              dialog.FileNameLabel->width());
    EXPECT_EQ(dialog.FileNameLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.FileNameLabel->toolTip(), kt::AsPlainText(QString::fromStdString(path)));
    // The tag appears escaped, which makes the tool tip show it as typed instead of setting the
    // rest in bold.
    EXPECT_TRUE(dialog.FileNameLabel->toolTip().contains(QStringLiteral("&lt;b&gt;дома")));
}

// Off by default; on, both fields show what was typed; off again, stars.
TEST_F(PasswordDialogTest, ShowPasswordShowsBothFieldsInTheClear) {
    TForm2 dialog(nullptr, dbPath);
    ASSERT_NE(dialog.Edit2, nullptr);
    RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("ключ"));
        QTest::mouseClick(dialog.Edit2, Qt::LeftButton);
        // One letter short on purpose: the last one is typed after the toggle, to show that input
        // goes on where it stopped.
        TypeText(dialog.Edit2, QStringLiteral("клю"));
        EXPECT_EQ(dialog.Edit1->displayText(), QStringLiteral("****"));
        QTest::mouseClick(dialog.ShowPasswordBox, Qt::LeftButton);
        EXPECT_TRUE(dialog.ShowPasswordBox->isChecked());
        EXPECT_EQ(dialog.Edit1->displayText(), QStringLiteral("ключ"));
        EXPECT_EQ(dialog.Edit2->displayText(), QStringLiteral("клю"));
        // A click on the toggle must not take the focus from the field, nor select its text, or
        // the next letter would be lost or replace what is there.
        EXPECT_TRUE(dialog.Edit2->hasFocus());
        TypeText(QApplication::focusWidget(), QStringLiteral("ч"));
        EXPECT_EQ(dialog.Edit2->displayText(), QStringLiteral("ключ"));
        QTest::mouseClick(dialog.ShowPasswordBox, Qt::LeftButton);
        EXPECT_FALSE(dialog.ShowPasswordBox->isChecked());
        EXPECT_EQ(dialog.Edit1->displayText(), QStringLiteral("****"));
        EXPECT_EQ(dialog.Edit2->displayText(), QStringLiteral("****"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
}

// Caps Lock is read from the keys typed: a letter whose case disagrees with Shift.
TEST_F(PasswordDialogTest, CapsLockIsToldFromTheTypedLetters) {
    // The keys go to one dialog in turn, so each expected value also depends on the keys before
    // it; a new row in the middle can change the rows after it.
    struct Key {
        QString text;
        Qt::KeyboardModifiers modifiers;
        bool warned;  // after this key
    };
    const QString warning = QStringLiteral("Включён Caps Lock");
    // A capital without Shift means Caps Lock is on, and so does a small letter with Shift, as ж
    // shows; Ж with Shift and д without it mean it is off. The digit has no case and leaves the
    // warning as it was.
    const std::vector<Key> keys = {
        {QStringLiteral("a"), Qt::NoModifier, false},
        {QStringLiteral("A"), Qt::NoModifier, true},
        {QStringLiteral("7"), Qt::NoModifier, true},  // no letter: says nothing
        {QStringLiteral("ж"), Qt::ShiftModifier, true},
        {QStringLiteral("Ж"), Qt::ShiftModifier, false},
        {QStringLiteral("д"), Qt::NoModifier, false},
        {QStringLiteral("Д"), Qt::NoModifier, true},
    };
    TForm2 dialog(nullptr, dbPath);
    RunModal(dialog, [&] {
        for (const Key& key : keys) {
            // The event carries its text and modifiers as given, so the result does not depend on
            // the Caps Lock state of the machine that runs the test.
            QTest::sendKeyEvent(QTest::Click, dialog.Edit1, Qt::Key_unknown, key.text,
                                key.modifiers);
            EXPECT_EQ(dialog.HintLabel->text(), key.warned ? warning : QString())
                << key.text.toStdString();
        }
        // Caps Lock itself turns the known state over, in either field.
        QTest::keyClick(dialog.Edit2, Qt::Key_CapsLock);
        // The last letter, Д without Shift, had left the state on, so the key turns it off and the
        // warning goes before another letter is typed.
        EXPECT_TRUE(dialog.HintLabel->text().isEmpty());
        // The state belongs to the dialog and not to one field: a letter in the second field
        // brings the warning back.
        QTest::sendKeyEvent(QTest::Click, dialog.Edit2, Qt::Key_unknown, QStringLiteral("Q"),
                            Qt::NoModifier);
        EXPECT_EQ(dialog.HintLabel->text(), warning);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
}

// The dialog says what it waits for, in itself and without a box; typing clears it.
TEST_F(PasswordDialogTest, AnEmptyPasswordIsToldInTheDialog) {
    WriteDatabase("верный");
    TForm2 dialog(nullptr, dbPath);
    RunModal(dialog, [&] {
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        // The same words as the window title, but shown in the hint line, which is empty on a
        // fresh form.
        EXPECT_EQ(dialog.HintLabel->text(), QStringLiteral("Введите пароль"));
        EXPECT_TRUE(dialog.Edit1->hasFocus());
        // A small letter without Shift, so that no Caps Lock warning takes the place of the hint
        // and the line is really empty.
        TypeText(dialog.Edit1, QStringLiteral("в"));
        EXPECT_TRUE(dialog.HintLabel->text().isEmpty());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(Boxes().empty());
}

// A new database's OK with only the first field typed says what is missing.
TEST_F(PasswordDialogTest, AnEmptyRepeatIsToldInTheDialog) {
    TForm2 dialog(nullptr, dbPath);
    RunModal(dialog, [&] {
        TypeText(dialog.Edit1, QStringLiteral("ключ"));
        // The click moves the focus to the button, so finding it in the second field afterwards
        // shows that the dialog put it there.
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
        EXPECT_EQ(dialog.HintLabel->text(), QStringLiteral("Повторите пароль"));
        EXPECT_TRUE(dialog.Edit2->hasFocus());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(Boxes().empty());
}

// At start the owner is not shown yet: the dialog is in the middle of the screen the owner
// will be on (the one of its geometry once placed, else the pointer's); over a shown owner, in
// the middle of the owner. Within the few pixels of a frame the window system adds.
TEST_F(PasswordDialogTest, TheDialogIsCentredOnTheScreenOfItsOwnerOrOverItsShownOwner) {
    WriteDatabase("верный");
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Has a position but is never shown: the dialog may take the screen from it, but must not be
    // centred over it. Its own middle would be near (160, 120).
    QWidget placed;
    placed.setGeometry(10, 20, 300, 200);
    QWidget notPlaced;
    QWidget shown;
    shown.setGeometry(30, 40, 200, 100);
    shown.show();
    // The frame is known only once the window is on screen, and its centre is one of the expected
    // points below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    struct Case {
        QWidget* owner;
        QPoint middle;
    };
    // The available area leaves out panels and docks, so this can differ from the middle of the
    // whole screen.
    const QPoint screenMiddle = screen->availableGeometry().center();
    const std::vector<Case> cases = {{nullptr, screenMiddle},
                                     {&notPlaced, screenMiddle},
                                     {&placed, screenMiddle},
                                     {&shown, shown.frameGeometry().center()}};
    for (const Case& c : cases) {
        TForm2 dialog(c.owner, dbPath);
        // The position is read inside the run, when the dialog is shown and has its frame; before
        // that it has not taken its final place.
        RunModal(dialog, [&] {
            const QPoint centre = dialog.frameGeometry().center();
            // The Manhattan length adds both offsets, so 3 pixels across and 5 down still pass,
            // while 5 and 5 do not.
            EXPECT_LE((centre - c.middle).manhattanLength(), 8)
                << centre.x() << "," << centre.y() << " vs " << c.middle.x() << "," << c.middle.y();
            EXPECT_EQ(dialog.screen(), screen);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
    }
}

}  // namespace

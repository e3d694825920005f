/*
 * Checks a plain text editor that takes a note as bytes, may show a long line in several pieces,
 * and returns the exact bytes until the text is edited. Tests load a note with SetText(), send
 * real keys or focus changes, and compare Text() with the expected bytes. After an edit the lines
 * are joined with CR LF and invalid bytes come back as U+FFFD. Where the behaviour of an ordinary
 * editor is the measure, a QPlainTextEdit gets the same text and keys.
 */
#include "toolkit/memo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "tests/support/gui_helpers.h"

namespace {

// Lines of a note, numbered, with CR LF, lone LF and lone CR breaks and a few invalid bytes.
std::string NumberedLines(int count) {
    std::string text;
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    for (int i = 0; i < count; ++i) {
        text += "строка " + std::to_string(i) + (i % 17 == 0 ? " \xff\xfe" : "");
        text += breaks[i % 3];
    }
    return text;
}

// A line longer than the memo lays out in one piece, its digits telling where each one is.
std::string LongLine(std::size_t length) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i)
        line += static_cast<char>('0' + i % 10);
    return line;
}

// Long texts compared without printing them whole: the first difference and its surroundings.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    // If one text is the beginning of the other, the loop stops at the shorter size, which is then
    // the position reported.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // The test against 20 keeps the unsigned subtraction from wrapping. A difference at 100 prints
    // bytes 80 to 119; one at 5 prints from the start.
    const std::size_t from = at < 20 ? 0 : at - 20;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
           << at << ": \"" << actual.substr(from, 40) << "\" against \""
           << expected.substr(from, 40) << "\"";
}

// The memo shares the window with a line edit whose only job is to take the focus away from it.
// OnEditingDone is counted in done, and both widgets belong to the window.
class MemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        memo = new kt::Memo(&window);
        other = new QLineEdit(&window);
        layout->addWidget(memo);
        layout->addWidget(other);
        memo->OnEditingDone.Attach([this] { ++done; });
        window.resize(300, 400);
        kt_test::ShowActive(window);
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(memo, static_cast<Qt::Key>(key), modifiers);
    }

    QWidget window;
    kt::Memo* memo = nullptr;
    QLineEdit* other = nullptr;
    int done = 0;
};

// Besides plain cases the list has an empty note, notes with and without a final break, a UTF-8
// lead byte cut off by a line break after a very long line, and U+2029 and U+FDD0, which a text
// document uses for its own structure.
TEST_F(MemoTest, UneditedTextComesBackAsItsBytes) {
    for (const std::string& text :
         {std::string("a\r\nb"), std::string("lone\nbreaks\rhere\n"),
          std::string("bad \xff\xfe bytes"), std::string(), NumberedLines(1000),
          "x\r\n" + LongLine(100000) + "\xd0\r\n\r\n", std::string("\xe2\x80\xa9\xef\xb7\x90\r")}) {
        memo->SetText(text);
        QCoreApplication::processEvents();
        EXPECT_TRUE(SameBytes(memo->Text(), text));
    }
}

// 100 MB of notes: many lines, long lines, invalid bytes, every kind of line break.
TEST_F(MemoTest, GiantNotesComeBackByteForByte) {
    // The 0xC3 before the lone CR is a lead byte without its continuation. The last five digits
    // have no break, so they run into the first line of the next copy.
    const std::string piece = NumberedLines(3000) + LongLine(70000) + "\xc3\r" + LongLine(5);
    std::string giant;
    while (giant.size() < (std::size_t{100} << 20))
        giant += piece;
    memo->SetText(giant);
    QCoreApplication::processEvents();
    EXPECT_TRUE(SameBytes(memo->Text(), giant));
    // Entering and leaving the memo raises the event once but is no edit, so the bytes must still
    // be the original ones.
    memo->setFocus(Qt::MouseFocusReason);
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(SameBytes(memo->Text(), giant));
}

// What the memo shows and how it edits must not tell how it holds the lines: the same keys
// on a plain editor holding one line per paragraph give the same text, cursor and scroll bars.
TEST_F(MemoTest, EditsAsAnEditorWithAParagraphPerLine) {
    // The reference editor lies outside the layout and copies the memo's geometry: page keys and
    // scroll ranges depend on the height, so they compare only at equal size.
    QPlainTextEdit plain(&window);
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setGeometry(memo->geometry());
    plain.show();
    const std::string text = NumberedLines(500);
    memo->SetText(text);
    plain.setPlainText(QString::fromUtf8(text));
    QClipboard* clipboard = QApplication::clipboard();
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int times;
    };
    // The path crosses many lines: three are selected and cut, pasted two pages down, then a
    // selection of more than 60 lines is deleted and brought back by undo.
    const std::vector<Step> steps = {
        {Qt::Key_Down, Qt::NoModifier, 70},     {Qt::Key_End, Qt::NoModifier, 1},
        {Qt::Key_Up, Qt::ShiftModifier, 3},     {Qt::Key_X, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::NoModifier, 2},  {Qt::Key_V, Qt::ControlModifier, 1},
        {Qt::Key_Return, Qt::NoModifier, 2},    {Qt::Key_A, Qt::NoModifier, 3},
        {Qt::Key_Backspace, Qt::NoModifier, 1}, {Qt::Key_Home, Qt::ShiftModifier, 1},
        {Qt::Key_Up, Qt::ShiftModifier, 64},    {Qt::Key_Delete, Qt::NoModifier, 1},
        {Qt::Key_Z, Qt::ControlModifier, 1},    {Qt::Key_End, Qt::ControlModifier, 1},
        {Qt::Key_Up, Qt::NoModifier, 130},
    };
    // Each editor runs the whole list before the other starts. They share the clipboard, but each
    // cuts its own text before pasting it.
    for (QWidget* editor : {static_cast<QWidget*>(memo), static_cast<QWidget*>(&plain)}) {
        editor->setFocus(Qt::OtherFocusReason);
        for (const Step& step : steps) {
            for (int i = 0; i < step.times; ++i)
                QTest::keyClick(editor, static_cast<Qt::Key>(step.key), step.modifiers);
        }
        QCoreApplication::processEvents();
    }
    const QString shown = plain.toPlainText();
    EXPECT_TRUE(SameBytes(memo->toPlainText().toStdString(), shown.toStdString()));
    // The edit has turned every break into CR LF, whatever the note had, so the reference text is
    // converted the same way.
    EXPECT_TRUE(SameBytes(memo->Text(), QString(shown).replace(u'\n', "\r\n").toStdString()));
    EXPECT_EQ(memo->textCursor().position(), plain.textCursor().position());
    // The anchor is compared too, since equal positions alone could hide a different selection.
    EXPECT_EQ(memo->textCursor().anchor(), plain.textCursor().anchor());
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    EXPECT_EQ(memo->verticalScrollBar()->value(), plain.verticalScrollBar()->value());
    clipboard->clear();
}

TEST_F(MemoTest, ScrollBarsCountEveryLine) {
    QPlainTextEdit plain(&window);
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setGeometry(memo->geometry());
    plain.show();
    const std::string text = NumberedLines(10000) + LongLine(300);
    memo->SetText(text);
    plain.setPlainText(QString::fromUtf8(text));
    QCoreApplication::processEvents();
    // Guards the comparison below: there are 10001 lines, so a maximum under 9900 would mean that
    // lines go uncounted.
    EXPECT_GT(memo->verticalScrollBar()->maximum(), 9900);
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    window.resize(window.width() + 50, window.height() - 30);  // a new width lays out afresh
    plain.setGeometry(memo->geometry());
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    memo->verticalScrollBar()->setValue(5000);
    plain.verticalScrollBar()->setValue(5000);
    QCoreApplication::processEvents();
    // Equal scroll values prove little by themselves; the same text position at the top left
    // corner shows that both have scrolled to the same line.
    EXPECT_EQ(memo->cursorForPosition(QPoint(5, 5)).position(),
              plain.cursorForPosition(QPoint(5, 5)).position());
    // Brings the last line, 300 digits without a break, into view, so that both editors have a
    // line wider than the viewport to measure.
    memo->moveCursor(QTextCursor::End);
    plain.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    EXPECT_GT(memo->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum());
}

TEST_F(MemoTest, TripleClickSelectsOneLine) {
    memo->SetText(NumberedLines(100));
    QCoreApplication::processEvents();
    memo->moveCursor(QTextCursor::Start);
    for (int i = 0; i < 5; ++i)
        memo->moveCursor(QTextCursor::Down);
    const QPoint at = memo->cursorRect().center() + QPoint(3, 0);
    QWidget* viewport = memo->viewport();
    // Three clicks at one point make the triple click, so they must follow each other without a
    // pause.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    // The selection takes in the line's break, and that break is U+2028, not the U+2029 Qt gives
    // between paragraphs: the memo keeps several lines in one paragraph.
    EXPECT_EQ(memo->textCursor().selectedText(), QString("строка 5") + QChar::LineSeparator);
}

// A line too long for one piece shows as several; edits, copies and undo keep it one line.
class LongLineTest : public MemoTest {
protected:
    // Leaves the cursor at offset piece of the long line. Row 0 is the first short line, row 1 the
    // first piece and row 2 the second, hence two steps down. The tests count their offsets from
    // there.
    void SetUp() override {
        MemoTest::SetUp();
        memo->SetText(note);
        memo->setFocus(Qt::OtherFocusReason);
        Key(Qt::Key_Home, Qt::ControlModifier);
        Key(Qt::Key_Down, Qt::NoModifier, 2);  // the second piece of the long line
        Key(Qt::Key_Home);
    }

    // The note after an edit: the edit made in the long line, the invalid byte shown as U+FFFD.
    std::string Edited(std::size_t at, std::size_t erased, const std::string& inserted) const {
        // The long line is all ASCII digits, so a character position is also a byte position here.
        std::string line = long_;
        line.replace(at, erased, inserted);
        return "начало\r\n" + line + "\r\nконец \xef\xbf\xbd";
    }

    // Must be longer than kLongestShownLine, or there would be no second piece to stand on. It is
    // declared before note, which is built from it.
    const std::string long_ = LongLine(40000);
    const std::string note = "начало\r\n" + long_ + "\r\nконец \xff";
    const std::size_t piece = kt::kLongestShownLine;
};

TEST_F(LongLineTest, TypingAndEnterChangeOnlyWhatTheyTouch) {
    Key(Qt::Key_Right, Qt::NoModifier, 10);
    Key(Qt::Key_Return);
    // Ten steps right of the start of the second piece is offset piece + 10, and only there does a
    // break appear; the seam between pieces gives none.
    EXPECT_TRUE(SameBytes(memo->Text(), Edited(piece + 10, 0, "\r\n")));
    Key(Qt::Key_Z, Qt::ControlModifier);
    // Undoing back to the unedited note returns its original bytes, the invalid last one included,
    // not U+FFFD.
    EXPECT_TRUE(SameBytes(memo->Text(), note));
    Key(Qt::Key_Home);
    // The end of the first piece and the start of the second are two cursor places for the same
    // offset, so "ab" goes in at piece without replacing anything.
    Key(Qt::Key_Left);  // the end of the first piece
    QTest::keyClicks(memo, "ab");
    Key(Qt::Key_Return);
    EXPECT_TRUE(SameBytes(memo->Text(), Edited(piece, 0, "ab\r\n")));
}

TEST_F(LongLineTest, DeletingAcrossPiecesJoinsThemAndUndoRestores) {
    // The first step only crosses the seam, which holds no character; the second takes the last
    // digit of the first piece. So one byte goes, at piece - 1.
    Key(Qt::Key_Left, Qt::ShiftModifier, 2);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(SameBytes(memo->Text(), Edited(piece - 1, 1, "")));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameBytes(memo->Text(), note));
    // Redo repeats the deletion and leaves the cursor at piece - 1, where the x is then typed.
    Key(Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClicks(memo, "x");
    EXPECT_TRUE(SameBytes(memo->Text(), Edited(piece - 1, 1, "x")));
}

TEST_F(LongLineTest, PastedAndCopiedLinesKeepTheirBreaks) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("раз\nдва\r\nтри");
    Key(Qt::Key_V, Qt::ControlModifier);
    // The pasted LF and CR LF both come back as CR LF.
    EXPECT_TRUE(SameBytes(memo->Text(), Edited(piece, 0, "раз\r\nдва\r\nтри")));
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    // The clipboard gets the long line whole, with no break at its seams, LF between lines and
    // U+FFFD for the invalid byte.
    EXPECT_TRUE(SameBytes(clipboard->text().toStdString(),
                          QString::fromUtf8("начало\n" + long_ + "\nконец \xff").toStdString()));
    clipboard->clear();
}

TEST_F(MemoTest, EditedTextJoinsLinesWithCrLf) {
    memo->SetText("first\nsecond");
    memo->setFocus(Qt::OtherFocusReason);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "third");
    // The lone LF loaded with the note becomes CR LF as well, not just the break that was typed.
    EXPECT_EQ(memo->Text(), "first\r\nsecond\r\nthird");
}

TEST_F(MemoTest, LeavingTheMemoRaisesEditingDoneChangedOrNot) {
    memo->setFocus(Qt::MouseFocusReason);
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(MemoTest, TabLeavesTheMemoInsteadOfBeingTyped) {
    memo->SetText("text");
    memo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_FALSE(memo->hasFocus());
    EXPECT_EQ(memo->Text(), "text");
    EXPECT_EQ(done, 1);
}

}  // namespace

// The characters a document takes for line and paragraph ends are kept as characters through
// an edit, typed lines around them, and a copy.
TEST_F(MemoTest, LineAndParagraphSeparatorsInsideNotesComeBackAsTheyWere) {
    // The bytes between the letters are U+2028, U+2029, U+FDD0 and U+FDD1. The literal is split
    // because a hex escape takes in every hex digit after it, and b, c, d and e are hex digits.
    const std::string marks =
        "a\xe2\x80\xa8"
        "b\xe2\x80\xa9"
        "c\xef\xb7\x90"
        "d\xef\xb7\x91"
        "e";
    std::string lines;  // with a private-use character the stand-ins must not take
    for (int i = 0; i < 200; ++i)
        lines += "\xee\x80\x80 строка " + std::to_string(i) + "\r\n";
    for (const std::string& text : {marks, lines + marks + "\r\n" + lines}) {
        SCOPED_TRACE(text.substr(0, 30));
        memo->SetText(text);
        memo->setFocus(Qt::OtherFocusReason);
        memo->moveCursor(QTextCursor::Start);
        QTest::keyClicks(memo, "x");
        QTest::keyClick(memo, Qt::Key_Return);
        // The edit adds one line in front; everything after it, marks included, has to match byte
        // for byte.
        EXPECT_TRUE(SameBytes(memo->Text(), "x\r\n" + text));
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        // Qt's plain text conversion would turn these marks into newlines, so the copy has to put
        // the real characters back.
        EXPECT_TRUE(QApplication::clipboard()->text().contains(QString::fromUtf8(marks)));
    }
    QApplication::clipboard()->clear();
}

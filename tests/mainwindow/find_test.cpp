// Find: Ctrl+F opens the bar, typing selects the first section that holds the text, Enter,
// F3 and Shift+F3 go round the matches in the tree's order, Esc gives the focus back to
// the tree. Everything through the keyboard, as a user finds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <string>
#include <vector>

#include "mainwindow/find_bar.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/memory_scan.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Node;

class FindTest : public MainWindowFixture {
protected:
    kt::TreeView* Tree() { return form->TreeView1; }
    FindBar* Bar() { return form->findBar; }

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        session::Settle();
    }

    // Ctrl+F, then the text typed over whatever the field held.
    void Find(const QString& text) {
        Press(Qt::Key_F, Qt::ControlModifier);
        ASSERT_EQ(QApplication::focusWidget(), Bar()->findText);
        Press(Qt::Key_Backspace);  // Ctrl+F selected the old text
        session::Type(Bar()->findText, text);
    }

    // The id of the selected node's card; 0 when none is selected.
    int SelectedId() { return kt::TreeView::Data(Tree()->Selected()); }
    std::string Message() { return Bar()->findResult->text().toStdString(); }
};

// Tree order 1, 4, 2, 3 (card 4 is a subsection of card 1, appended last). "банк" is in the
// name of cards 1 and 3 and in the notes of card 4; card 2 holds a hidden value.
Cards FindCards() {
    Cards karts;
    karts.push_back({0, 1, "Банк один", {{"логин", "ivan", 0}}, "", false});
    karts.push_back({0,
                     2,
                     "Почта",
                     {{"адрес", "ivan@example.org", 0}, {"пароль", "тайна42", 1}},
                     "ключ под ковриком\r\n",
                     false});
    karts.push_back({0, 3, "Банк три", {{"PIN", "1234", 3}}, "", false});
    karts.push_back({1, 4, "Работа", {{"сайт", "https://example.org", 2}}, "тоже банк\r\n", false});
    return karts;
}

TEST_F(FindTest, FindsBySectionNameFieldNameValueAndNotes) {
    StartWith(FindCards());
    EXPECT_FALSE(Bar()->isVisible());
    const struct {
        const char* what;
        QString text;
        int id;
    } cases[] = {
        {"section name", QStringLiteral("три"), 3},
        {"field name", QStringLiteral("адрес"), 2},
        {"value", QStringLiteral("ivan@"), 2},
        {"hidden value", QStringLiteral("тайна"), 2},
        {"notes", QStringLiteral("ковриком"), 2},
        {"field name of a subsection", QStringLiteral("сайт"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Find(c.text);
        EXPECT_EQ(SelectedId(), c.id);
        EXPECT_EQ(Message(), "");
        // The card pane shows the match as a selection does; the focus stays in the field.
        EXPECT_EQ(form->StringGrid1->Cell(0, 1), session.karts[c.id - 1].entries[0].name);
        EXPECT_EQ(QApplication::focusWidget(), Bar()->findText);
    }
    // Nothing the bar shows tells what it found: a hidden value stays unseen.
    Find(QStringLiteral("тайна"));
    for (const QLabel* label : Bar()->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("тайна")));
    EXPECT_EQ(Bar()->findCaption->text(), QStringLiteral("Найти:"));
    EXPECT_FALSE(session.modified);  // finding changes nothing
}

// The match is shown where it is: the entry's row becomes current, or the notes come to the
// front with the text selected; a section found by its name leaves the page as it is.
TEST_F(FindTest, TheMatchIsShownWhereItIs) {
    StartWith(FindCards());
    const struct {
        const char* what;
        QString text;
        int page;
        int row;
        QString selected;  // in the notes
    } cases[] = {
        {"a value in row 1", QStringLiteral("IVAN@"), 0, 1, QString()},
        {"a hidden value in row 2", QStringLiteral("тайна"), 0, 2, QString()},
        {"the notes", QStringLiteral("Ковриком"), 1, 1, QStringLiteral("ковриком")},
        {"a field name", QStringLiteral("PIN"), 0, 1, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Find(c.text);
        EXPECT_EQ(form->PageControl1->currentIndex(), c.page);
        EXPECT_EQ(form->StringGrid1->Row(), c.row);
        EXPECT_EQ(form->Memo1->textCursor().selectedText(), c.selected);
        EXPECT_EQ(QApplication::focusWidget(), Bar()->findText);
    }
    EXPECT_FALSE(session.modified);
}

// Simple case folding over all of Unicode, on the bytes as stored.
TEST_F(FindTest, CaseIsIgnoredAcrossScripts) {
    Cards karts;
    karts.push_back({0, 1, "ЁЛКА", {{"", "", 0}}, "", false});
    karts.push_back({0, 2, "Город", {{"", "москва", 0}}, "", false});
    karts.push_back({0, 3, "Греция", {{"имя", "ΣΟΦΊΑ", 0}}, "", false});
    karts.push_back({0, 4, "Latin", {{"iVaN", "", 0}}, "", false});
    // Bytes that are no UTF-8 around the text, and a lone lead byte inside a word.
    karts.push_back({0, 5, "Сырые", {{"", "\xFF\xD0ПАРОЛЬ\xC3", 0}}, "ab\xE2\x82x\r\n", false});
    karts.push_back({0, 6, "Ель", {{"", "", 0}}, "", false});
    // A letter whose folding is longer in UTF-8 (U+023A, two bytes, folds to three).
    std::string longer;
    for (int i = 0; i < 400; ++i)
        longer += "Ⱥ";
    karts.push_back({0, 7, longer + "конец", {{"", "", 0}}, "", false});
    karts.push_back({0, 8, "После", {{"", "", 0}}, "", false});
    StartWith(karts);
    const struct {
        QString typed;
        int id;  // 0: "Не найдено"
    } cases[] = {
        {QStringLiteral("ёлка"), 1},   {QStringLiteral("Ёлка"), 1},  {QStringLiteral("МОСКВА"), 2},
        {QStringLiteral("МоСкВа"), 2}, {QStringLiteral("σοφία"), 3}, {QStringLiteral("IvAn"), 4},
        {QStringLiteral("пароль"), 5}, {QStringLiteral("x"), 5},     {QStringLiteral("ⱥконец"), 7},
        {QStringLiteral("после"), 8},  {QStringLiteral("ёль"), 0},  // е and ё are different letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Find(c.typed);
        if (c.id == 0) {
            EXPECT_EQ(Message(), "Не найдено");
        } else {
            EXPECT_EQ(SelectedId(), c.id);
            EXPECT_EQ(Message(), "");
        }
    }
    EXPECT_EQ(session.karts, karts);  // bytes as they were
}

TEST_F(FindTest, NextAndPreviousGoRoundInTreeOrder) {
    StartWith(FindCards());
    Find(QStringLiteral("БАНК"));
    std::vector<int> visited = {SelectedId()};
    Press(Qt::Key_F3);
    visited.push_back(SelectedId());
    Press(Qt::Key_Return);
    visited.push_back(SelectedId());
    Press(Qt::Key_F3);  // round to the first
    visited.push_back(SelectedId());
    for (int i = 0; i < 4; ++i) {
        Press(Qt::Key_F3, Qt::ShiftModifier);  // back round to the last, and on
        visited.push_back(SelectedId());
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 4, 3, 1, 3, 4, 1, 3}));

    // F3 goes on from the section the user selected, in the tree as well.
    session::ClickNode(Tree(), Node(Tree(), 1));  // "Почта"
    Press(Qt::Key_F3);
    EXPECT_EQ(SelectedId(), 3);
    EXPECT_EQ(QApplication::focusWidget(), Tree());
}

TEST_F(FindTest, NestedMatchExpandsItsParentsAsTheUserWould) {
    Cards karts = FindCards();
    karts.push_back({4, 5, "Глубоко", {{"код", "спрятан", 0}}, "", false});
    StartWith(karts);
    EXPECT_EQ(session::Shape(Tree()), "Банк один-(Работа-(Глубоко)) Почта Банк три");

    Find(QStringLiteral("спрятан"));
    EXPECT_EQ(SelectedId(), 5);
    EXPECT_EQ(session::Shape(Tree()), "Банк один+(Работа+(Глубоко)) Почта Банк три");
    // The expansion handler ran for both: the cards keep the state, unsaved as any expansion.
    EXPECT_TRUE(session.karts[0].expanded);
    EXPECT_TRUE(session.karts[3].expanded);
    EXPECT_FALSE(session.karts[4].expanded);
    EXPECT_FALSE(session.modified);
    EXPECT_TRUE(Tree()->viewport()->rect().contains(Tree()->NodeRect(Tree()->Selected())));
}

TEST_F(FindTest, EscGivesTheFocusBackToTheTreeWithTheMatchSelected) {
    StartWith(FindCards());
    const QRect treeBefore = Tree()->geometry();
    Find(QStringLiteral("ковриком"));
    ASSERT_EQ(SelectedId(), 2);
    // The bar sits between the tool bar and the tree, covering neither.
    const QRect bar = Bar()->geometry();
    EXPECT_GE(bar.top(), form->ToolBar1->geometry().bottom());
    EXPECT_LE(Bar()->mapTo(form.get(), QPoint(0, bar.height())).y(),
              Tree()->mapTo(form.get(), QPoint(0, 0)).y());
    EXPECT_TRUE(Bar()->findText->isVisible());
    EXPECT_GT(Bar()->findText->width(), 60);

    Press(Qt::Key_Escape);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Tree());
    EXPECT_EQ(SelectedId(), 2);
    EXPECT_EQ(Tree()->geometry(), treeBefore);  // the layout as it was
    Press(Qt::Key_Down);                        // the tree goes on from the match
    EXPECT_EQ(SelectedId(), 3);
    Press(Qt::Key_F3);  // no bar, no find
    EXPECT_EQ(SelectedId(), 3);
}

TEST_F(FindTest, NotFoundKeepsTheSelection) {
    StartWith(FindCards());
    Find(QStringLiteral("Почта"));
    ASSERT_EQ(SelectedId(), 2);
    session::Type(Bar()->findText, QStringLiteral("х"));
    EXPECT_EQ(Message(), "Не найдено");
    EXPECT_EQ(SelectedId(), 2);
    Press(Qt::Key_F3);
    EXPECT_EQ(Message(), "Не найдено");
    EXPECT_EQ(SelectedId(), 2);
    Press(Qt::Key_Backspace);
    EXPECT_EQ(Message(), "");
    Press(Qt::Key_Escape);
    Find(QStringLiteral("Почта"));
    EXPECT_EQ(Message(), "");  // a new find starts without the old message
}

// What the user changes while the bar is open is found as it now is: values, notes and
// captions edited, sections added and deleted.
TEST_F(FindTest, FindsTheCardsAsEdited) {
    StartWith(FindCards());
    Find(QStringLiteral("ivan@"));
    ASSERT_EQ(SelectedId(), 2);

    session::Click(form->ToolButton5);  // edit mode
    session::ClickCell(form->StringGrid1, 1, 1);
    session::Type(form->StringGrid1, QStringLiteral("petr.petrov@example.org"));
    Press(Qt::Key_Return);
    ASSERT_EQ(session.karts[1].entries[0].value, "petr.petrov@example.org");
    Find(QStringLiteral("ivan@"));
    EXPECT_EQ(Message(), "Не найдено");
    Find(QStringLiteral("petrov@"));
    EXPECT_EQ(SelectedId(), 2);
    Find(QStringLiteral("три"));  // the sections after the longer text are found as before
    EXPECT_EQ(SelectedId(), 3);

    session::Click(form->ToolButton1);  // a new section "Новый" at the end, the bar still open
    Find(QStringLiteral("новый"));
    EXPECT_EQ(SelectedId(), 5);
    Press(Qt::Key_Escape);
    Press(Qt::Key_F2);
    session::Type(Tree(), QStringLiteral("Дача"));
    Press(Qt::Key_Return);
    Find(QStringLiteral("дача"));
    EXPECT_EQ(SelectedId(), 5);

    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    session::Click(form->ToolButton8);  // deletes "Дача": the tree is built again
    Press(Qt::Key_F3);
    EXPECT_EQ(Message(), "Не найдено");
    Find(QStringLiteral("банк"));
    EXPECT_EQ(SelectedId(), 1);
    Press(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(SelectedId(), 3);
}

}  // namespace

namespace {

// The text to find may be a secret (a password typed to find its entry): once the bar closes,
// no copy of it is left in the process's memory, the field's own and its display's included.
TEST_F(FindTest, NoCopyOfTheFindTextIsLeftInMemoryOnceTheBarCloses) {
    if (!kMemoryScanMeaningful)
        GTEST_SKIP() << "no scan of the heap under AddressSanitizer";
    StartWith(FindCards());
    const QString text = QStringLiteral("ЗамокНаДвериСарая");
    ASSERT_EQ(CopiesInMemory(text), 0);
    Find(text);
    EXPECT_GT(CopiesInMemory(text), 0) << "the scan finds the field's text";
    Press(Qt::Key_Escape);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_EQ(CopiesInMemory(text), 0);
}

}  // namespace

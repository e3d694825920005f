// The section tree: adding, deleting, renaming and expanding sections, with the cards and
// the file behind them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <string>
#include <utility>

#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Describe;
using session::Node;
using session::Shape;

tkart Card(std::int32_t id, std::int32_t parent, std::string name, bool expanded = false) {
    return {parent, id,      std::move(name), {{"поле " + std::to_string(id), "значение", 0}},
            "",     expanded};
}

class TreePaneTest : public MainWindowFixture {
protected:
    QString Marker() { return form->StatusBar1->PanelText(0); }
    kt::TreeView* Tree() { return form->TreeView1; }
    // The run of an earlier case saves at its end; it must end before the next files are
    // written.
    void EndEarlierRun() {
        if (form)
            Exit();
    }
};

TEST_F(TreePaneTest, AddSectionToAnEmptyTreeMakesCardOne) {
    StartWith({});
    EXPECT_EQ(Marker(), "");

    session::Click(form->ToolButton1);
    EXPECT_EQ(Shape(Tree()), "Новый");
    ASSERT_EQ(session.karts.size(), 1u);
    EXPECT_EQ(Describe(session.karts[0]), Describe(tkart{0, 1, "Новый", {tzapkart{}}, "", false}));
    EXPECT_EQ(Marker(), "*");
    EXPECT_EQ(Tree()->Selected(), nullptr);

    // Add subsection with nothing selected adds a top-level section as well.
    session::Click(form->ToolButton2);
    EXPECT_EQ(Shape(Tree()), "Новый Новый");
    EXPECT_EQ(session.karts[1].parent, 0);
    EXPECT_EQ(session.karts[1].id, 2);
}

TEST_F(TreePaneTest, AddSectionBesideSubsectionGoesLastOnItsLevel) {
    StartWith({Card(1, 0, "A", true), Card(2, 1, "B"), Card(3, 1, "C"), Card(4, 0, "D")});
    kt::TreeNode b = Node(Node(Tree(), 0), 0);
    session::ClickNode(Tree(), b);

    session::Click(form->ToolButton1);
    EXPECT_EQ(Shape(Tree()), "A+(B C Новый) D");
    EXPECT_EQ(session.karts[4].parent, 1);
    EXPECT_EQ(kt::TreeView::Data(Node(Node(Tree(), 0), 2)), 5);
    EXPECT_EQ(Tree()->Selected(), b);  // the selection stays
    EXPECT_EQ(Marker(), "*");
}

// A new section lands at the end of its level, far below with many sections: the tree
// scrolls to it, and the selection stays where it was.
TEST_F(TreePaneTest, ANewSectionIsScrolledIntoView) {
    struct Case {
        const char* what;
        bool subsection;
    };
    Cards cards = {Card(1, 0, "A", false)};
    for (std::int32_t id = 2; id <= 300; ++id)
        cards.push_back(Card(id, 1, "под " + std::to_string(id)));  // under A, collapsed
    for (std::int32_t id = 301; id <= 1000; ++id)
        cards.push_back(Card(id, 0, "раздел " + std::to_string(id)));
    for (const Case& c : {Case{"section", false}, Case{"subsection", true}}) {
        SCOPED_TRACE(c.what);
        EndEarlierRun();
        StartWith(cards);
        const kt::TreeNode a = Node(Tree(), 0);
        session::ClickNode(Tree(), a);
        session::Click(c.subsection ? form->ToolButton2 : form->ToolButton1);
        const kt::TreeNode added = c.subsection ? Node(a, kt::TreeView::ChildCount(a) - 1)
                                                : Node(Tree(), Tree()->TopLevelCount() - 1);
        ASSERT_EQ(kt::TreeView::Data(added), 1001);
        EXPECT_TRUE(Tree()->viewport()->rect().contains(Tree()->NodeRect(added)));
        EXPECT_EQ(Tree()->Selected(), a);
    }
}

TEST_F(TreePaneTest, AddSubsectionUnderCollapsedSectionExpandsIt) {
    StartWith({Card(1, 0, "A", false), Card(2, 1, "B"), Card(3, 0, "C")});
    ASSERT_EQ(Shape(Tree()), "A-(B) C");
    session::ClickNode(Tree(), Node(Tree(), 0));

    session::Click(form->ToolButton2);
    EXPECT_EQ(Shape(Tree()), "A+(B Новый) C");
    EXPECT_TRUE(session.karts[0].expanded);
    EXPECT_EQ(session.karts[3].parent, 1);
    EXPECT_EQ(Marker(), "*");
}

TEST_F(TreePaneTest, DeleteIgnoresSectionWithSubsections) {
    const Cards cards = {Card(1, 0, "A", true), Card(2, 1, "B")};
    StartWith(cards);
    session::ClickNode(Tree(), Node(Tree(), 0));

    session::Click(form->ToolButton8);
    EXPECT_TRUE(kt::MessageBoxScript::ShownBoxes().empty());
    EXPECT_EQ(Describe(session.karts), Describe(cards));
    EXPECT_EQ(Marker(), "");
    EXPECT_EQ(form->StatusBar1->Message(), "Сначала удалите подразделы");
}

TEST_F(TreePaneTest, DeleteMiddleSectionAsksAndKeepsTheRest) {
    const Cards cards = {Card(1, 0, "A", true), Card(2, 1, "B"), Card(3, 0, "C", true),
                         Card(4, 3, "D"), Card(5, 0, "E")};
    StartWith(cards);
    session::ClickNode(Tree(), Node(Node(Tree(), 0), 0));  // B

    kt::MessageBoxScript::QueueAnswer(kt::mrNo);
    session::Click(form->ToolButton8);
    ASSERT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
    const kt::MessageBoxScript::Shown& box = kt::MessageBoxScript::ShownBoxes()[0];
    EXPECT_EQ(box.caption, "Подтверждение");
    EXPECT_EQ(box.text, "Вы уверены, что хотите удалить эту запись?");
    EXPECT_EQ(box.icon, kt::MsgIcon::kConfirmation);
    EXPECT_EQ(box.buttons, kt::MsgButtons::kYesNo);
    EXPECT_EQ(box.informativeText, "B");
    EXPECT_EQ(box.defaultResult, kt::mrNo);
    EXPECT_EQ(box.escapeResult, kt::mrNo);
    EXPECT_EQ(Describe(session.karts), Describe(cards));
    EXPECT_EQ(Shape(Tree()), "A+(B) C+(D) E");
    EXPECT_EQ(Marker(), "");

    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    session::Click(form->ToolButton8);
    Cards expected = {Card(1, 0, "A", true), Card(3, 0, "C", true), Card(4, 3, "D"),
                      Card(5, 0, "E")};
    expected[1].id = 2;
    expected[2].id = 3;
    expected[2].parent = 2;
    expected[3].id = 4;
    EXPECT_EQ(Describe(session.karts), Describe(expected));
    EXPECT_EQ(Shape(Tree()), "A C+(D) E");
    EXPECT_EQ(Tree()->Selected(), Node(Tree(), 0)) << "B had no sibling: its parent A";
    EXPECT_EQ(Marker(), "*");
}

// The next section on the deleted one's level takes the selection, else the one before it,
// else its parent; the card shown is that section's, so a click on it works at once.
TEST_F(TreePaneTest, AfterADeleteTheNeighbourIsSelectedAndShown) {
    struct Case {
        const char* what;
        std::function<kt::TreeNode(kt::TreeView*)> deleted;
        const char* shape;
        std::function<kt::TreeNode(kt::TreeView*)> selected;
        const char* shown;
    };
    const Case cases[] = {
        {"the next one", [](kt::TreeView* t) { return Node(Node(t, 0), 0); }, "A+(C) D",
         [](kt::TreeView* t) { return Node(Node(t, 0), 0); }, "C"},
        {"the one before", [](kt::TreeView* t) { return Node(Node(t, 0), 1); }, "A+(B) D",
         [](kt::TreeView* t) { return Node(Node(t, 0), 0); }, "B"},
        {"the next top-level one", [](kt::TreeView* t) { return Node(t, 1); }, "A+(B C)", nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndEarlierRun();
        kt::MessageBoxScript::Reset();
        StartWith({Card(1, 0, "A", true), Card(2, 1, "B"), Card(3, 1, "C"), Card(4, 0, "D")});
        session::ClickNode(Tree(), c.deleted(Tree()));
        kt::MessageBoxScript::QueueAnswer(kt::mrYes);
        session::Click(form->ToolButton8);
        EXPECT_EQ(Shape(Tree()), c.shape);
        if (!c.selected) {  // D was last: A before it
            EXPECT_EQ(Tree()->Selected(), Node(Tree(), 0));
            EXPECT_EQ(form->StringGrid1->Cell(0, 1), "поле 1");
            continue;
        }
        ASSERT_EQ(Tree()->Selected(), c.selected(Tree()));
        EXPECT_EQ(Tree()->Text(Tree()->Selected()), c.shown);
        EXPECT_EQ(form->StringGrid1->Cell(0, 1), c.shown == std::string("C") ? "поле 3" : "поле 2");
        session::ClickCell(form->StringGrid1, 1, 1);
        EXPECT_TRUE(kt::MessageBoxScript::ShownBoxes().size() == 1u) << "no \"Не активно\"";
    }
}

// A declined question changes nothing and shows no "*", also with the notes or a cell editor
// still open when the button is pressed.
TEST_F(TreePaneTest, DecliningTheDeleteQuestionMarksNothing) {
    struct Case {
        const char* what;
        std::function<void(TForm1&)> open;
    };
    const Case cases[] = {
        {"notes",
         [](TForm1& w) {
             w.PageControl1->setCurrentIndex(1);
             w.Memo1->setFocus();
         }},
        {"cell editor",
         [](TForm1& w) {
             session::Click(w.ToolButton5);
             session::ClickCell(w.StringGrid1, 1, 1);
             session::Key(w.StringGrid1, Qt::Key_F2);
             ASSERT_NE(session::FocusedEditor(), nullptr);
         }},
    };
    const Cards cards = {Card(1, 0, "A"), Card(2, 0, "B")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndEarlierRun();
        StartWith(cards);
        session::ClickNode(Tree(), Node(Tree(), 1));
        c.open(*form);
        session::Settle();
        kt::MessageBoxScript::Reset();
        kt::MessageBoxScript::QueueAnswer(kt::mrNo);
        session::Click(form->ToolButton8);
        EXPECT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
        EXPECT_EQ(Describe(session.karts), Describe(cards));
        EXPECT_EQ(Marker(), "");
    }
}

// The question through the real message box: the question icon, "Да" and "Нет" with "Нет"
// the default and the escape button, and the section's name as typed below the question.
TEST_F(TreePaneTest, TheRealDeleteQuestionDefaultsToNo) {
    const std::string name = "<b>A</b> & B";
    StartWith({Card(1, 0, name), Card(2, 0, "C")});
    struct RealBoxes {
        RealBoxes() { kt::MessageBoxScript::Disable(); }
        ~RealBoxes() { kt::MessageBoxScript::Enable(); }
    } realBoxes;
    struct Seen {
        bool shown = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, text, informative, buttons, defaultButton;
        bool escapeIsNo = false;
    };
    struct Answer {
        const char* what;
        std::function<void(QMessageBox&)> answer;
        bool deletes;
    };
    const Answer answers[] = {
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Да", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.what);
        session::ClickNode(Tree(), Node(Tree(), 0));
        Seen seen;
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            seen.shown = true;
            seen.icon = box->icon();
            seen.title = box->windowTitle();
            seen.text = box->text();
            QTextDocument informative;
            informative.setHtml(box->informativeText());
            seen.informative = informative.toPlainText();
            for (QAbstractButton* button : box->buttons())
                seen.buttons += button->text() + QLatin1Char('|');
            seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            seen.escapeIsNo = box->escapeButton() == box->button(QMessageBox::No);
            a.answer(*box);
        });
        session::Click(form->ToolButton8);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.title, "Подтверждение");
        EXPECT_EQ(seen.text, "Вы уверены, что хотите удалить эту запись?");
        EXPECT_EQ(seen.informative, QString::fromStdString(name));
        EXPECT_EQ(seen.buttons, "&Да|&Нет|");
        EXPECT_EQ(seen.defaultButton, "&Нет");
        EXPECT_TRUE(seen.escapeIsNo);
        EXPECT_EQ(Shape(Tree()), a.deletes ? "C" : "<b>A</b> & B C");
        EXPECT_EQ(Marker(), a.deletes ? "*" : "");
    }
}

// ---- Keys ----

// With the tree focused Insert adds a section as the first button does, and Del deletes the
// selected one after the same question; the buttons' tool tips name the keys.
TEST_F(TreePaneTest, InsertAndDelWorkLikeTheirButtons) {
    StartWith({Card(1, 0, "A", true), Card(2, 1, "B"), Card(3, 0, "C")});
    const kt::TreeNode b = Node(Node(Tree(), 0), 0);
    session::ClickNode(Tree(), b);
    session::Key(Tree(), Qt::Key_Insert);
    EXPECT_EQ(Shape(Tree()), "A+(B Новый) C");
    EXPECT_EQ(Tree()->Selected(), b);
    EXPECT_EQ(Marker(), "*");

    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    session::Key(Tree(), Qt::Key_Delete);
    ASSERT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
    EXPECT_EQ(kt::MessageBoxScript::ShownBoxes()[0].informativeText, "B");
    EXPECT_EQ(Shape(Tree()), "A+(Новый) C");

    session::ClickNode(Tree(), Node(Tree(), 0));  // a section with a subsection
    session::Key(Tree(), Qt::Key_Delete);
    EXPECT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
    EXPECT_EQ(form->StatusBar1->Message(), "Сначала удалите подразделы");
    EXPECT_EQ(Shape(Tree()), "A+(Новый) C");

    const std::pair<kt::ToolButton*, QString> tips[] = {
        {form->ToolButton1, QStringLiteral("Добавить раздел (Ins)")},
        {form->ToolButton8,
         QStringLiteral(
             "Удаление ветки (Del)\nнельзя удалить ветку, у которой есть зависимые ветки")},
    };
    for (const auto& [button, tip] : tips) {
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &hover);
        EXPECT_EQ(QToolTip::text(), tip);
    }
}

TEST_F(TreePaneTest, DeleteOnlySectionThenAddMakesCardOneAgain) {
    StartWith({Card(1, 0, "A")});
    session::ClickNode(Tree(), Node(Tree(), 0));
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    session::Click(form->ToolButton8);
    EXPECT_TRUE(session.karts.empty());
    EXPECT_EQ(Tree()->TopLevelCount(), 0);

    session::Click(form->ToolButton1);
    ASSERT_EQ(session.karts.size(), 1u);
    EXPECT_EQ(session.karts[0].id, 1);
    EXPECT_EQ(Shape(Tree()), "Новый");
}

// Expanding and collapsing change the cards but not the file, until ToolButton9 asks for it.
TEST_F(TreePaneTest, ExpansionIsSavedOnlyAfterToolButton9) {
    StartWith({Card(1, 0, "A", true), Card(2, 1, "B"), Card(3, 0, "C", false), Card(4, 3, "D")});
    const std::string before = ReadBytes(DefaultDbPath());
    session::ClickExpander(Tree(), Node(Tree(), 0));
    session::ClickExpander(Tree(), Node(Tree(), 1));
    EXPECT_EQ(Shape(Tree()), "A-(B) C+(D)");
    EXPECT_FALSE(session.karts[0].expanded);
    EXPECT_TRUE(session.karts[2].expanded);
    EXPECT_EQ(Marker(), "");
    Exit();
    EXPECT_EQ(ReadBytes(DefaultDbPath()), before);

    Start("secret");
    EXPECT_EQ(Shape(Tree()), "A+(B) C-(D)");
    session::ClickExpander(Tree(), Node(Tree(), 0));
    session::Click(form->ToolButton9);
    EXPECT_EQ(Marker(), "*");
    Exit();
    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved);
    EXPECT_FALSE((*saved)[0].expanded);

    Start("secret");
    EXPECT_EQ(Shape(Tree()), "A-(B) C-(D)");
}

struct RenameCase {
    const char* what;
    QString typed;  // replaces the selected caption; empty clears it
    int finishKey;
    std::string name;
};

TEST_F(TreePaneTest, RenameInPlaceWithF2) {
    const RenameCase cases[] = {
        {"accepted", "Банк", Qt::Key_Return, "Банк"},
        {"abandoned", "Банк", Qt::Key_Escape, "A"},
        {"emptied", "", Qt::Key_Return, "A"},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.what);
        EndEarlierRun();
        StartWith({Card(1, 0, "A"), Card(2, 0, "B")});
        session::ClickNode(Tree(), Node(Tree(), 0));
        session::Key(Tree(), Qt::Key_F2);
        ASSERT_NE(session::FocusedEditor(), nullptr);
        if (c.typed.isEmpty()) {
            session::Key(Tree(), Qt::Key_Delete);
        } else {
            session::Type(Tree(), c.typed);
        }
        session::Key(Tree(), c.finishKey);
        EXPECT_EQ(session.karts[0].name, c.name);
        EXPECT_EQ(Tree()->Text(Node(Tree(), 0)), c.name);
        EXPECT_EQ(session.karts[1].name, "B");
        EXPECT_EQ(Marker(), "*");  // even when abandoned
        EXPECT_EQ(form->StatusBar1->Message(),
                  c.typed.isEmpty()
                      ? QStringLiteral("Имя раздела не может быть пустым: оставлено прежнее")
                      : QString());
    }
}

// A second click on the selected section, slow or not, starts no rename: Del then deletes
// the section (after the question), not its name.
TEST_F(TreePaneTest, ASecondClickOnTheSelectedSectionStartsNoRename) {
    StartWith({Card(1, 0, "A"), Card(2, 0, "B")});
    session::ClickNode(Tree(), Node(Tree(), 0));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    session::ClickNode(Tree(), Node(Tree(), 0));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(session::FocusedEditor(), nullptr);
    kt::MessageBoxScript::QueueAnswer(kt::mrNo);
    session::Key(Tree(), Qt::Key_Delete);
    EXPECT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
    EXPECT_EQ(session.karts[0].name, "A");
    EXPECT_EQ(Marker(), "");
}

// A caption is one line of the file: a pasted line break becomes a space.
TEST_F(TreePaneTest, PastedCaptionStaysOnOneLine) {
    StartWith({Card(1, 0, "A")});
    session::ClickNode(Tree(), Node(Tree(), 0));
    QApplication::clipboard()->setText("Раз\nДва\r\nТри");
    session::Key(Tree(), Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    session::Key(Tree(), Qt::Key_Return);
    EXPECT_EQ(session.karts[0].name, "Раз Два Три");
}

TEST_F(TreePaneTest, TreeHasTheFocusWhenTheWindowOpens) {
    StartWith({Card(1, 0, "A")});
    EXPECT_EQ(QApplication::focusWidget(), Tree());
    EXPECT_EQ(Tree()->Selected(), nullptr);  // the program selects nothing itself
}

TEST_F(TreePaneTest, KeysMoveTheSelectionAndShowTheCard) {
    StartWith({Card(1, 0, "A", true), Card(2, 1, "B"), Card(3, 0, "C")});
    Tree()->setFocus();
    const auto shownField = [&] { return form->StringGrid1->Cell(0, 1); };

    session::Key(Tree(), Qt::Key_Home);
    EXPECT_EQ(Tree()->Selected(), Node(Tree(), 0));
    EXPECT_EQ(shownField(), "поле 1");
    session::Key(Tree(), Qt::Key_Down);
    EXPECT_EQ(shownField(), "поле 2");
    session::Key(Tree(), Qt::Key_End);
    EXPECT_EQ(shownField(), "поле 3");
    session::Key(Tree(), Qt::Key_Up);
    EXPECT_EQ(shownField(), "поле 2");
    session::Key(Tree(), Qt::Key_Home);
    EXPECT_EQ(shownField(), "поле 1");
    EXPECT_EQ(Marker(), "");
}

// Ids and parents that break the card rules come only from a file written elsewhere. The
// tree shows what it can, and no handler strays outside the cards.
TEST_F(TreePaneTest, BrokenIdsBuildAndEditSafely) {
    Cards cards = {Card(5, 3, "first"),      // first card: top level whatever it says
                   Card(0, 0, "zero"),       // id 0
                   Card(-4, 0, "negative"),  // negative id
                   Card(99, 5, "big"),       // id past the end, under "first"
                   Card(5, 0, "duplicate"),  // second id 5
                   Card(6, 42, "orphan"),    // parent names no card
                   Card(7, 6, "orphan's child")};
    StartWith(cards);
    ASSERT_TRUE(form->isEnabled());
    EXPECT_EQ(Shape(Tree()), "first-(big) zero negative duplicate");

    // Every node: select it, rename it, add beside and under it.
    for (int pass = 0; pass < 2; ++pass) {
        for (kt::TreeNode node : Tree()->Nodes()) {
            session::ClickNode(Tree(), node);
            session::Key(Tree(), Qt::Key_F2);
            session::Key(Tree(), Qt::Key_Escape);
        }
    }
    const std::size_t count = session.karts.size();
    session::ClickNode(Tree(), Node(Tree(), 1));  // "zero": data 0 names no card
    session::Click(form->ToolButton2);
    session::Click(form->ToolButton1);
    EXPECT_EQ(session.karts.size(), count + 2);
    EXPECT_EQ(session.karts[count].parent, 0);

    // Deleting a leaf whose data value another card names as parent would re-parent it.
    session::ClickNode(Tree(), Node(Tree(), 3));  // "duplicate", data 5 = card "big"'s slot
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    session::Click(form->ToolButton8);
    EXPECT_EQ(session.karts.size(), count + 2);

    session::Click(form->ToolButton9);
    Exit();
    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved);
    EXPECT_EQ(Describe((*saved)[5]),
              Describe(cards[5]));  // the cards without a node come back unchanged
    EXPECT_EQ(Describe((*saved)[6]), Describe(cards[6]));
}

}  // namespace

namespace {

// A section's name that looks like markup is shown in the tree's tool tip as it is written:
// the tip never takes it for rich text (an image read from /dev/zero would take all memory).
TEST_F(TreePaneTest, ACaptionThatLooksLikeMarkupShowsLiterallyInItsToolTip) {
    const std::string caption = "<img src=\"/dev/zero\"> " + std::string(300, 'x');
    StartWith({Card(1, 0, caption)});
    QCoreApplication::processEvents();
    const QPoint at = Tree()->NodeRect(Node(Tree(), 0)).center();
    QHelpEvent hover(QEvent::ToolTip, at, Tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Tree()->viewport(), &hover);
    const QString tip = QToolTip::text();
    ASSERT_FALSE(tip.isEmpty());
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_TRUE(shown.toPlainText().startsWith(QStringLiteral("<img src=\"/dev/zero\"> xxx")))
        << shown.toPlainText().toStdString();
    QToolTip::hideText();
}

// The status bar's message (a path, say) likewise.
TEST_F(TreePaneTest, AStatusMessageThatLooksLikeMarkupIsPlainInItsToolTip) {
    StartWith({Card(1, 0, "A")});
    const QString message = QStringLiteral("Файл \"/tmp/<img src=\"/dev/zero\">.kvd\"");
    form->StatusBar1->ShowMessage(message);
    const QList<QWidget*> parts = form->StatusBar1->findChildren<QWidget*>();
    bool found = false;
    for (QWidget* part : parts) {
        if (part->toolTip().isEmpty())
            continue;
        found = true;
        EXPECT_FALSE(part->toolTip().contains(QStringLiteral("<img")))
            << part->toolTip().toStdString();
        QTextDocument shown;
        shown.setHtml(part->toolTip());
        EXPECT_EQ(shown.toPlainText(), message);
    }
    EXPECT_TRUE(found);
}

}  // namespace

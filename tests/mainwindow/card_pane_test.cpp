// The card pane: the entries grid in its two modes, the notes, the attributes dialog, and
// every write-back reaching the card that was shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/attributes_dialog.h"
#include "mainwindow/attr_code.h"
#include "tests/mainwindow/main_window_fixture.h"
#include "tests/mainwindow/memory_scan.h"
#include "tests/mainwindow/session_driver.h"
#include "toolkit/memo.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

using session::Describe;
using session::Node;

// Card 1 has one entry of every look, card 2 two entries, card 3 five, card 4 none.
Cards PaneCards() {
    Cards karts;
    karts.push_back({0,
                     1,
                     "Почта",
                     {{"логин", "ivan", 0},
                      {"пароль", "qwerty", 1},
                      {"сайт", "https://example.org", 2},
                      {"PIN", "1234", 3}},
                     "первая\r\nвторая\r\n",
                     false});
    karts.push_back({0, 2, "Работа", {{"вход", "petr", 0}, {"код", "42", 1}}, "", false});
    karts.push_back({0,
                     3,
                     "Банк",
                     {{"a", "1", 0}, {"b", "2", 0}, {"c", "3", 0}, {"d", "4", 0}, {"e", "5", 0}},
                     "",
                     false});
    karts.push_back({0, 4, "Пусто", {}, "ничего\r\n", false});
    return karts;
}

bool TitleFits(const QGroupBox& group) {
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.textAlignment = group.alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group.style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                      QStyle::SC_GroupBoxLabel, &group);
    return label.left() >= 0 && label.right() < group.width();
}

// What the attributes dialog showed, and the answer given to it.
struct AttributesRun {
    bool shown = false;
    QString title;
    bool titleFits = false;  // the style lays the title out inside the group's width
    bool hidden = false;
    bool hyperlink = false;
};

class CardPaneTest : public MainWindowFixture {
protected:
    void TearDown() override {
        dialogContext_.reset();
        MainWindowFixture::TearDown();
    }

    kt::StringGrid* Grid() { return form->StringGrid1; }
    kt::TreeView* Tree() { return form->TreeView1; }
    QString Marker() { return form->StatusBar1->PanelText(0); }
    // The run of an earlier case saves at its end; it must end before the next files are
    // written.
    void EndEarlierRun() {
        if (form)
            Exit();
    }
    void Select(int card) { session::ClickNode(Tree(), Node(Tree(), card)); }
    void EditMode() {
        if (!form->ToolButton5->isChecked())
            session::Click(form->ToolButton5);
    }
    // Edit mode, then text typed into the value cell of row, whose editor stays open.
    void TypeIntoValueCell(int row, const QString& text) {
        EditMode();
        session::ClickCell(Grid(), 1, row);
        session::Type(Grid(), text);
        ASSERT_NE(session::FocusedEditor(), nullptr);
    }
    std::vector<std::string> Column(int col) {
        std::vector<std::string> cells;
        for (int r = 1; r < Grid()->RowCount(); ++r)
            cells.push_back(Grid()->Cell(col, r));
        return cells;
    }

    // Answers the next attributes dialog with answer (clicks on its boxes and buttons).
    void AnswerAttributes(std::function<void(TForm3&)> answer, AttributesRun* run) {
        dialogContext_ = std::make_unique<QObject>();
        QTimer::singleShot(0, dialogContext_.get(), [answer, run] {
            auto* dialog = dynamic_cast<TForm3*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            run->shown = true;
            run->title = dialog->CheckGroup1->title();
            run->titleFits = TitleFits(*dialog->CheckGroup1);
            run->hidden = dialog->Item0->isChecked();
            run->hyperlink = dialog->Item1->isChecked();
            answer(*dialog);
            if (dialog->isVisible())
                dialog->reject();  // never hang a test
        });
    }

private:
    std::unique_ptr<QObject> dialogContext_;
};

// The letters of the attribute cell for each code: bits 2 to 7 add none.
TEST(AttrLetters, EachCodeShowsTheLettersOfItsFlags) {
    const struct {
        std::uint8_t attr;
        const char* letters;
    } cases[] = {{0, ""}, {1, "с"}, {2, "г"}, {3, "сг"}, {4, ""}, {7, "сг"}};
    for (const auto& c : cases) {
        const std::string code = attr_code::AttrCode(c.attr);
        EXPECT_EQ(code.size(), c.attr == 0 ? 0u : 1u) << int{c.attr};
        EXPECT_EQ(attr_code::AttrOfCode(code), c.attr);
        EXPECT_EQ(attr_code::AttrText(code), c.letters) << int{c.attr};
    }
}

// The value column follows the window the user resizes; a value its column cuts short shows
// whole in a tool tip, a hidden one never.
TEST_F(CardPaneTest, TheGridFitsItsWindowAndCutValuesShowInAToolTip) {
    const std::string longValue = "https://example.org/" + std::string(200, 'x');
    StartWith({{0, 1, "Длинное", {{"ссылка", longValue, 2}, {"тайна", longValue, 1}}, "", false}});
    Select(0);
    const int before = Grid()->columnWidth(1);
    form->resize(form->width() + 100, form->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(Grid()->columnWidth(1), before + 100);
    form->resize(form->width() - 60, form->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(Grid()->columnWidth(1), before + 40);

    const auto hover = [this](int row) {
        QToolTip::hideText();
        const QRect cell = Grid()->visualRect(Grid()->model()->index(row - 1, 1));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        Grid()->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(Grid()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_FALSE(hover(2).contains(QStringLiteral("example")));  // before any tip shows
    EXPECT_TRUE(hover(1).contains(QString::fromStdString(longValue)));
    QToolTip::hideText();
}

TEST_F(CardPaneTest, SelectingCardsFillsGridAndNotes) {
    StartWith(PaneCards());
    EXPECT_FALSE(form->ToolBar2->isEnabled());
    Select(0);
    EXPECT_TRUE(form->ToolBar2->isEnabled());
    EXPECT_EQ(Column(0), (std::vector<std::string>{"логин", "пароль", "сайт", "PIN"}));
    EXPECT_EQ(Column(1),
              (std::vector<std::string>{"ivan", "qwerty", "https://example.org", "1234"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"", "\x01", "\x02", "\x03"}));
    EXPECT_EQ(form->Memo1->Text(), "первая\r\nвторая\r\n");

    Select(1);
    EXPECT_EQ(Grid()->RowCount(), 3);
    Select(2);  // five entries after two: the grid grows, the card keeps its five
    EXPECT_EQ(Grid()->RowCount(), 6);
    EXPECT_EQ(session.karts[2].entries.size(), 5u);
    Select(1);
    EXPECT_EQ(Grid()->RowCount(), 3);
    EXPECT_EQ(session.karts[1].entries.size(), 2u);
    Select(3);  // no entries: the header row alone
    EXPECT_EQ(Grid()->RowCount(), 1);
    EXPECT_EQ(form->Memo1->Text(), "ничего\r\n");
    EXPECT_EQ(Describe(session.karts), Describe(PaneCards()));
    EXPECT_EQ(Marker(), "");
}

// Copy and delete act on the first entry as soon as a section is shown, and again on the
// first entry of every section selected after it.
TEST_F(CardPaneTest, TheFirstEntryIsCurrentOnceASectionIsShown) {
    StartWith(PaneCards());
    Select(0);
    EXPECT_EQ(Grid()->Row(), 1);
    session::Click(form->ToolButton10);
    EXPECT_EQ(QApplication::clipboard()->text(), "ivan");

    session::ClickCell(Grid(), 0, 4);
    Select(2);
    EXPECT_EQ(Grid()->Row(), 1);
    session::Click(form->ToolButton6);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"b", "c", "d", "e"}));

    Select(3);  // no entries: no current row, and the buttons have nothing to act on
    EXPECT_EQ(Grid()->Row(), 0);
    session::Click(form->ToolButton6);
    EXPECT_TRUE(session.karts[3].entries.empty());
}

struct DeleteCase {
    const char* what;
    int card;
    int row;
    std::vector<std::string> names;  // left in the card
    std::vector<std::uint8_t> attrs;
    int currentRow;  // afterwards
};

TEST_F(CardPaneTest, DeleteEntryShiftsRowsAndNeverLeavesNone) {
    const DeleteCase cases[] = {
        {"middle of four", 0, 2, {"логин", "сайт", "PIN"}, {0, 2, 3}, 2},
        {"last of four", 0, 4, {"логин", "пароль", "сайт"}, {0, 1, 2}, 3},
        {"first of two", 1, 1, {"код"}, {1}, 1},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        EndEarlierRun();
        StartWith(PaneCards());
        Select(c.card);
        session::ClickCell(Grid(), 0, c.row);
        session::Click(form->ToolButton6);
        const tkart& card = session.karts[static_cast<std::size_t>(c.card)];
        std::vector<std::string> names;
        std::vector<std::uint8_t> attrs;
        for (const tzapkart& entry : card.entries) {
            names.push_back(entry.name);
            attrs.push_back(entry.attr);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(attrs, c.attrs);
        EXPECT_EQ(Column(0), c.names);
        EXPECT_EQ(Grid()->Row(), c.currentRow);
        EXPECT_EQ(Marker(), "*");
        // The grid's attribute codes moved with their rows.
        for (std::size_t i = 0; i < attrs.size(); ++i) {
            const std::string code = attrs[i] ? std::string(1, static_cast<char>(attrs[i])) : "";
            EXPECT_EQ(Grid()->Cell(2, static_cast<int>(i) + 1), code);
        }
    }
}

TEST_F(CardPaneTest, DeleteOfTheOnlyEntryEmptiesItAndKeepsItsFlags) {
    Cards cards = {{0, 1, "A", {{"пароль", "qwerty", 3}}, "", false}};
    StartWith(cards);
    Select(0);
    session::ClickCell(Grid(), 0, 1);
    session::Click(form->ToolButton6);
    ASSERT_EQ(session.karts[0].entries.size(), 1u);
    EXPECT_EQ(Describe(session.karts[0].entries[0]), Describe(tzapkart{"", "", 3}));
    EXPECT_EQ(Grid()->RowCount(), 2);
    EXPECT_EQ(Grid()->Cell(0, 1), "");
    EXPECT_EQ(Grid()->Cell(1, 1), "");
    EXPECT_EQ(Grid()->Cell(2, 1), "\x03");
}

TEST_F(CardPaneTest, AddEntryInEditModeMarksModifiedAtOnce) {
    StartWith(PaneCards());
    Select(1);
    EXPECT_FALSE(form->ToolButton7->isEnabled());
    EditMode();
    EXPECT_TRUE(form->ToolButton7->isEnabled());
    session::Click(form->ToolButton7);
    EXPECT_EQ(Grid()->RowCount(), 4);
    ASSERT_EQ(session.karts[1].entries.size(), 3u);
    EXPECT_EQ(Describe(session.karts[1].entries[2]), Describe(tzapkart{}));
    EXPECT_EQ(Marker(), "*");

    // A card without entries gets its first one, which becomes the current entry.
    Select(3);
    session::Click(form->ToolButton7);
    EXPECT_EQ(Grid()->RowCount(), 2);
    EXPECT_EQ(session.karts[3].entries.size(), 1u);
    EXPECT_EQ(Grid()->Row(), 1);
}

// After a row is typed and Enter pressed, "+" makes the new row current at its name cell:
// the next word typed is the new entry's name, not a new value of the row before.
TEST_F(CardPaneTest, AddEntryMakesTheNewNameCellCurrentForTyping) {
    StartWith(PaneCards());
    Select(1);
    EditMode();
    session::ClickCell(Grid(), 1, 2);
    session::Type(Grid(), "значение");
    session::Key(Grid(), Qt::Key_Return);
    ASSERT_EQ(Describe(session.karts[1].entries[1]), Describe(tzapkart{"код", "значение", 1}));
    session::Click(form->ToolButton7);
    EXPECT_EQ(Grid()->Row(), 3);
    EXPECT_EQ(Grid()->Col(), 0);
    EXPECT_TRUE(Grid()->Editing());
    EXPECT_NE(session::FocusedEditor(), nullptr);
    session::Type(Grid(), "новое");
    session::Key(Grid(), Qt::Key_Tab);
    session::Type(Grid(), "42");
    session::Key(Grid(), Qt::Key_Return);
    ASSERT_EQ(session.karts[1].entries.size(), 3u);
    EXPECT_EQ(Describe(session.karts[1].entries[1]), Describe(tzapkart{"код", "значение", 1}));
    EXPECT_EQ(Describe(session.karts[1].entries[2]), Describe(tzapkart{"новое", "42", 0}));
}

TEST_F(CardPaneTest, EditedValueReachesTheCardShownWhenTheTreeIsClicked) {
    StartWith(PaneCards());
    Select(0);
    TypeIntoValueCell(2, "новое");
    Select(1);
    EXPECT_EQ(session.karts[0].entries[1].value, "новое");
    EXPECT_EQ(Describe(session.karts[1]), Describe(PaneCards()[1]));
    EXPECT_EQ(Grid()->Cell(1, 2), "42");  // the grid shows the new card
    EXPECT_EQ(Marker(), "*");
}

TEST_F(CardPaneTest, EachEditedRowReachesItsOwnEntry) {
    StartWith(PaneCards());
    Select(0);
    EditMode();
    session::ClickCell(Grid(), 1, 1);
    session::Type(Grid(), "один");
    session::Key(Grid(), Qt::Key_Down);  // leaves row 1 for row 2 while editing
    session::Type(Grid(), "два");
    session::Key(Grid(), Qt::Key_Tab);
    session::ClickCell(Grid(), 0, 4);
    session::Type(Grid(), "четыре");
    Select(2);
    const std::vector<tzapkart>& entries = session.karts[0].entries;
    EXPECT_EQ(Describe(entries[0]), Describe(tzapkart{"логин", "один", 0}));
    EXPECT_EQ(Describe(entries[1]), Describe(tzapkart{"пароль", "два", 1}));
    EXPECT_EQ(Describe(entries[2]), Describe(PaneCards()[0].entries[2]));
    EXPECT_EQ(Describe(entries[3]), Describe(tzapkart{"четыре", "1234", 3}));
}

TEST_F(CardPaneTest, SwitchingModesRestoresTheAttributeColumn) {
    StartWith(PaneCards());
    Select(0);
    EditMode();
    EXPECT_EQ(Grid()->ColCount(), 2);
    session::Click(form->ToolButton5);
    EXPECT_FALSE(form->ToolButton5->isChecked());
    EXPECT_EQ(Grid()->ColCount(), 3);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"", "\x01", "\x02", "\x03"}));
    EXPECT_EQ(Grid()->columnWidth(2), 40);
    EXPECT_EQ(Grid()->Cell(2, 0), "Атрибуты");
    EXPECT_FALSE(form->ToolButton7->isEnabled());
    EXPECT_EQ(Describe(session.karts), Describe(PaneCards()));
    EXPECT_EQ(Marker(), "");
}

struct AttributesCase {
    const char* what;
    std::uint8_t attr;
    bool clickHidden;
    bool clickHyperlink;
    bool ok;
    std::uint8_t attrAfter;
    bool modified;
};

TEST_F(CardPaneTest, AttributesDialogSetsTheTwoFlags) {
    const AttributesCase cases[] = {
        {"untick hidden of 3, OK", 3, true, false, true, 2, true},
        {"OK untouched on 7 drops the high bits", 7, false, false, true, 3, false},
        {"tick hyperlink of 1, Cancel", 1, false, true, false, 1, true},
    };
    for (const AttributesCase& c : cases) {
        SCOPED_TRACE(c.what);
        EndEarlierRun();
        Cards cards = PaneCards();
        cards[1].entries[1].attr = c.attr;
        StartWith(cards);
        Select(1);
        AttributesRun run;
        AnswerAttributes(
            [&c](TForm3& dialog) {
                if (c.clickHidden)
                    QTest::keyClick(dialog.Item0, Qt::Key_Space);
                if (c.clickHyperlink)
                    QTest::keyClick(dialog.Item1, Qt::Key_Space);
                QTest::mouseClick(c.ok ? dialog.BitBtn1 : dialog.BitBtn2, Qt::LeftButton);
            },
            &run);
        session::ClickCell(Grid(), 2, 2);
        ASSERT_TRUE(run.shown);
        EXPECT_EQ(run.title, "код");
        EXPECT_EQ(run.hidden, (c.attr & 1) != 0);
        EXPECT_EQ(run.hyperlink, (c.attr & 2) != 0);
        EXPECT_EQ(session.karts[1].entries[1].attr, c.attrAfter);
        EXPECT_EQ(Grid()->Cell(2, 2), std::string(1, static_cast<char>(c.attrAfter)));
        EXPECT_EQ(session.modified, c.modified);
        EXPECT_EQ(Marker(), c.modified ? "*" : "");
    }
}

// The tap on the attribute cell titles the dialog with the entry's name as typed: an "&"
// stays a letter and gives no Alt key, and a name too long for the frame ends in "…".
TEST_F(CardPaneTest, AttributesDialogIsTitledWithTheNameAsTyped) {
    const std::string longName =
        "Пароль от личного кабинета интернет-банка для оплаты коммунальных услуг";
    struct Case {
        const char* what;
        std::string name;
        QString title;  // empty: the beginning of the name and "…"
    };
    const Case cases[] = {
        {"ampersand", "A&B", QStringLiteral("A&&B")},
        {"short", "код", QStringLiteral("код")},
        {"long", longName, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndEarlierRun();
        Cards cards = PaneCards();
        cards[1].entries[1].name = c.name;
        StartWith(cards);
        Select(1);
        AttributesRun run;
        AnswerAttributes([](TForm3& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }, &run);
        session::ClickCell(Grid(), 2, 2);
        ASSERT_TRUE(run.shown);
        EXPECT_TRUE(run.titleFits) << run.title.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(run.title).isEmpty());
        if (!c.title.isEmpty()) {
            EXPECT_EQ(run.title, c.title);
            continue;
        }
        EXPECT_TRUE(run.title.endsWith(QStringLiteral("…"))) << run.title.toStdString();
        EXPECT_TRUE(QString::fromStdString(c.name).startsWith(run.title.chopped(1)));
        EXPECT_GT(run.title.size(), 10);
    }
}

TEST_F(CardPaneTest, AttributesDialogOpensOnlyOnADataRowInViewMode) {
    StartWith(PaneCards());
    Select(0);
    AttributesRun run;
    AnswerAttributes([](TForm3&) {}, &run);
    session::ClickCell(Grid(), 2, 0);  // header
    session::ClickCell(Grid(), 1, 2);  // value column
    EXPECT_FALSE(run.shown);
    EditMode();
    session::ClickCell(Grid(), 1, 2);
    EXPECT_FALSE(run.shown);
}

// A picture of the grid's cells as drawn, and what it shows in one cell.
class GridPicture {
public:
    explicit GridPicture(kt::StringGrid* grid)
        : grid_(grid), image_(grid->viewport()->grab().toImage()) {}

    QRect Cell(int col, int row) const {
        return grid_->visualRect(grid_->model()->index(row - 1, col));
    }
    QColor At(QPoint point) const { return image_.pixelColor(point); }
    int Count(const QRect& rect, const std::function<bool(QColor)>& match) const {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += match(image_.pixelColor(x, y)) ? 1 : 0;
        }
        return n;
    }

private:
    kt::StringGrid* grid_;
    QImage image_;
};

std::function<bool(QColor)> Is(QRgb rgb) {
    return [rgb](QColor c) { return c.rgb() == (rgb | 0xFF000000u); };
}
bool Blue(QColor c) {
    return c.blue() > 200 && c.red() < 90 && c.green() < 90;
}
bool Dark(QColor c) {
    return c.lightness() < 120;
}

// Pixels of the grid as drawn: rows 1-4 of card 1 carry attr 0, 1, 2 and 3.
TEST_F(CardPaneTest, DrawingShowsFlagsWithTheirColours) {
    StartWith(PaneCards());
    Select(0);
    form->resize(480, 600);
    Grid()->clearSelection();  // the rows as they look unselected
    session::Settle();
    const GridPicture picture(Grid());

    // Attribute cells: grey, letters only where a flag is set.
    const QRect attr0 = picture.Cell(2, 1);
    EXPECT_EQ(picture.Count(attr0, Is(0xCCCCCC)), attr0.width() * attr0.height());
    for (int row = 2; row <= 4; ++row) {
        SCOPED_TRACE(row);
        const QRect rect = picture.Cell(2, row);
        EXPECT_EQ(picture.At(rect.bottomRight() - QPoint(1, 1)), QColor(0xCC, 0xCC, 0xCC));
        EXPECT_GT(picture.Count(rect, Dark), 0);
    }
    // Hidden: pale yellow and nothing else.
    const QRect hidden = picture.Cell(1, 2);
    EXPECT_EQ(picture.Count(hidden, Is(0xFFFFBB)), hidden.width() * hidden.height());
    // Hyperlink, also when hidden as well: blue text on white.
    for (int row = 3; row <= 4; ++row) {
        SCOPED_TRACE(row);
        const QRect rect = picture.Cell(1, row);
        EXPECT_EQ(picture.At(rect.bottomRight() - QPoint(1, 1)), QColor(Qt::white));
        EXPECT_GT(picture.Count(rect, Blue), 10);
        EXPECT_EQ(picture.Count(rect, Is(0xFFFFBB)), 0);
    }
    // A plain value keeps the default look: dark text, no blue.
    EXPECT_GT(picture.Count(picture.Cell(1, 1), Dark), 0);
    EXPECT_EQ(picture.Count(picture.Cell(1, 1), Blue), 0);
}

// On a selected row the grey and the coloured cells keep their colours and their dark or blue
// text, and show the selection as a frame in the highlight colour.
TEST_F(CardPaneTest, ASelectedRowStaysLegibleAndShowsItsSelection) {
    StartWith(PaneCards());
    Select(0);
    form->resize(480, 600);
    const QColor highlights[] = {Grid()->palette().color(QPalette::Active, QPalette::Highlight),
                                 Grid()->palette().color(QPalette::Inactive, QPalette::Highlight)};
    const auto highlight = [&](QColor c) { return c == highlights[0] || c == highlights[1]; };
    const auto inside = [](const QRect& rect) { return rect.adjusted(2, 2, -2, -2); };
    const auto lighterThanGrey = [](QColor c) { return c.lightness() > 0xCC; };

    for (int row = 2; row <= 4; ++row) {  // attr 1, 2 and 3
        SCOPED_TRACE(row);
        session::ClickCell(Grid(), 0, row);
        session::Settle();
        const GridPicture picture(Grid());
        const QRect letters = picture.Cell(2, row);
        const QRect value = picture.Cell(1, row);
        for (const QRect& rect : {letters, value}) {
            EXPECT_TRUE(highlight(picture.At(QPoint(rect.center().x(), rect.top()))));
            EXPECT_TRUE(highlight(picture.At(QPoint(rect.left(), rect.center().y()))));
            EXPECT_TRUE(highlight(picture.At(rect.bottomRight())));
        }
        // The letters: dark on grey, nothing lighter than the grey (white letters would be).
        EXPECT_GT(picture.Count(inside(letters), Dark), 0);
        EXPECT_EQ(picture.Count(inside(letters), lighterThanGrey), 0);
        EXPECT_EQ(picture.At(inside(letters).bottomRight()), QColor(0xCC, 0xCC, 0xCC));
        if (row == 2) {
            EXPECT_EQ(picture.Count(inside(value), Is(0xFFFFBB)),
                      inside(value).width() * inside(value).height());
        } else {
            EXPECT_EQ(picture.At(inside(value).bottomRight()), QColor(Qt::white));
            EXPECT_GT(picture.Count(inside(value), Blue), 10);
        }
        // The rows not selected keep no frame.
        const QRect other = picture.Cell(2, row == 2 ? 3 : 2);
        EXPECT_FALSE(highlight(picture.At(QPoint(other.center().x(), other.top()))));
    }
}

// A value far longer than its cell, plain or as a link, is drawn as its start is.
TEST_F(CardPaneTest, ALongValueLooksAsItsStart) {
    std::string value;
    while (value.size() < (std::size_t{1} << 20))
        value += "https://пример.рф/путь?к=значению&";
    const std::string start = value.substr(0, 2000);
    Cards karts = PaneCards();
    karts[0].entries = {{"a", start, 2}, {"b", value, 2}, {"c", start, 0}, {"d", value, 0}};
    StartWith(karts);
    Select(0);
    Grid()->clearSelection();  // the rows as they look unselected
    session::Settle();
    const QImage image = Grid()->viewport()->grab().toImage();
    const auto cell = [&](int row) {
        return image.copy(Grid()->visualRect(Grid()->model()->index(row - 1, 1)));
    };
    EXPECT_EQ(cell(2), cell(1));
    EXPECT_EQ(cell(4), cell(3));
    EXPECT_NE(cell(1), cell(3));
}

TEST_F(CardPaneTest, CopyPutsTheValueOnTheClipboardAsASecret) {
    StartWith(PaneCards());
    Select(0);
    session::DoubleClickCell(Grid(), 0, 2);  // a hidden value, double-clicked in another column
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "qwerty");
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");

    session::ClickCell(Grid(), 0, 3);
    session::Click(form->ToolButton10);
    EXPECT_EQ(QApplication::clipboard()->text(), "https://example.org");
}

// Copying while a cell editor is open copies what the editor shows so far, and leaves the
// edit open and unwritten: no "*" for it.
TEST_F(CardPaneTest, CopyWithAnOpenEditorCopiesItsTextAndCommitsNothing) {
    StartWith(PaneCards());
    Select(0);
    TypeIntoValueCell(2, "новое");
    session::Click(form->ToolButton10);
    EXPECT_EQ(QApplication::clipboard()->text(), "новое");
    EXPECT_EQ(form->StatusBar1->Message(), "Скопировано; будет убрано из буфера через 30 с");
    EXPECT_NE(session::FocusedEditor(), nullptr);
    EXPECT_EQ(session.karts[0].entries[1].value, "qwerty");
    EXPECT_EQ(Marker(), "");

    session::Key(Grid(), Qt::Key_Escape);  // the edit is abandoned: nothing was written
    EXPECT_EQ(Describe(session.karts), Describe(PaneCards()));
    EXPECT_EQ(Marker(), "");
}

// Only a hidden value is taken off the clipboard again, and only while it is still there.
TEST_F(CardPaneTest, ACopiedHiddenValueLeavesTheClipboardWhenTheProgramEnds) {
    StartWith(PaneCards());
    Select(0);
    session::DoubleClickCell(Grid(), 0, 2);  // hidden
    EXPECT_TRUE(form->clipboardWiper.Armed());
    session::DoubleClickCell(Grid(), 0, 3);  // a link, not hidden
    EXPECT_FALSE(form->clipboardWiper.Armed());

    session::DoubleClickCell(Grid(), 0, 2);
    Exit();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    StartWith(PaneCards());
    Select(0);
    session::DoubleClickCell(Grid(), 0, 2);
    QApplication::clipboard()->setText("своё");
    Exit();
    EXPECT_EQ(QApplication::clipboard()->text(), "своё");
}

// A plain value stays on the clipboard through the shut-down sequence and leaves it when the
// program ends, with the main window.
TEST_F(CardPaneTest, ACopiedPlainValueLeavesTheClipboardWithTheWindow) {
    StartWith(PaneCards());
    Select(0);
    session::DoubleClickCell(Grid(), 0, 1);
    EXPECT_EQ(QApplication::clipboard()->text(), "ivan");
    Exit();
    EXPECT_EQ(QApplication::clipboard()->text(), "ivan");
    form.reset();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST_F(CardPaneTest, GridWithoutSelectedSectionSendsTheFocusBack) {
    StartWith(PaneCards());
    session::ClickCell(Grid(), 1, 1);
    ASSERT_EQ(kt::MessageBoxScript::ShownBoxes().size(), 1u);
    const kt::MessageBoxScript::Shown& box = kt::MessageBoxScript::ShownBoxes()[0];
    EXPECT_EQ(box.caption, "Не активно");
    EXPECT_EQ(box.text, "Сначала выберите раздел");
    EXPECT_EQ(box.icon, kt::MsgIcon::kInformation);
    EXPECT_EQ(box.buttons, kt::MsgButtons::kOk);
    Activate();
    EXPECT_EQ(QApplication::focusWidget(), Tree());
    EXPECT_EQ(Describe(session.karts), Describe(PaneCards()));
}

TEST_F(CardPaneTest, VisitingTheGridMarksModifiedWithoutChangingAnything) {
    StartWith(PaneCards());
    Select(0);
    session::ClickCell(Grid(), 0, 2);
    Select(1);
    EXPECT_EQ(Marker(), "*");
    EXPECT_EQ(Describe(session.karts), Describe(PaneCards()));
}

TEST_F(CardPaneTest, NotesReachTheCardShownWhenTheTreeIsClicked) {
    StartWith(PaneCards());
    Select(0);
    form->PageControl1->setCurrentIndex(1);
    session::Settle();
    form->Memo1->setFocus();
    form->Memo1->moveCursor(QTextCursor::End);
    session::Type(form->Memo1, "!");
    Select(1);
    EXPECT_EQ(session.karts[0].notes, "первая\r\nвторая\r\n!");
    EXPECT_EQ(session.karts[1].notes, "");
    EXPECT_EQ(form->Memo1->Text(), "");
}

// After its section is deleted the pane still shows the old card, and nothing it does may
// reach the cards that moved up into its place.
// The last section deleted leaves nothing to select: the pane still shows its rows, and a
// section added meanwhile (not selected) must not receive what is done there.
TEST_F(CardPaneTest, PaneOfADeletedSectionWritesNowhere) {
    tkart only = PaneCards()[1];
    only.id = 1;
    StartWith({only});
    Select(0);
    EditMode();
    session::ClickCell(Grid(), 1, 1);
    session::Type(Grid(), "пишется");  // an open editor while the section goes
    kt::MessageBoxScript::QueueAnswer(kt::mrYes);
    session::Click(form->ToolButton8);
    ASSERT_TRUE(session.karts.empty());
    EXPECT_EQ(Tree()->Selected(), nullptr);
    session::Click(form->ToolButton1);
    ASSERT_EQ(session.karts.size(), 1u);
    const Cards afterDelete = session.karts;

    session::ClickCell(Grid(), 0, 2);
    session::Type(Grid(), "x");
    form->PageControl1->setCurrentIndex(1);
    form->Memo1->setFocus();
    session::Type(form->Memo1, "y");
    session::Click(form->ToolButton7);
    session::Click(form->ToolButton6);
    session::Click(form->ToolButton10);
    session::Click(form->ToolButton5);
    session::Click(form->ToolButton5);
    form->PageControl1->setCurrentIndex(0);
    Tree()->setFocus();
    session::Settle();
    EXPECT_EQ(Describe(session.karts), Describe(afterDelete));
}

TEST_F(CardPaneTest, CardWithoutEntriesIgnoresRowHandlers) {
    StartWith(PaneCards());
    Select(3);
    session::Click(form->ToolButton6);
    form->StringGrid1EditingDone();
    form->StringGrid1Click();
    EXPECT_EQ(Describe(session.karts), Describe(PaneCards()));
    EXPECT_EQ(Marker(), "");
}

// Bytes that are not UTF-8 come from files written elsewhere; a visit must not mangle them.
TEST_F(CardPaneTest, InvalidUtf8SurvivesAVisitAndASave) {
    Cards cards = PaneCards();
    cards[0].name = "Разд\xd0";
    cards[0].entries[0] = {"a\xc3(", "\xff\xfe", 0};
    cards[0].entries[1].value = "\x80z";
    cards[0].notes = "\xff\r\n\xfe\r\n";
    StartWith(cards);
    Select(0);
    session::ClickCell(Grid(), 0, 1);
    session::ClickCell(Grid(), 1, 2);
    EditMode();
    session::ClickCell(Grid(), 1, 1);
    form->PageControl1->setCurrentIndex(1);
    form->Memo1->setFocus();
    session::Settle();
    Select(1);
    EXPECT_EQ(Marker(), "*");
    EXPECT_EQ(Describe(session.karts), Describe(cards));
    Exit();
    const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
    ASSERT_TRUE(saved);
    EXPECT_EQ(Describe(*saved), Describe(cards));
}

// Closing the window with an editor still open keeps what was typed.
TEST_F(CardPaneTest, ExitKeepsEditsStillOpen) {
    struct Case {
        const char* what;
        std::function<void(TForm1&)> edit;
        std::function<void(Cards&)> expect;
    };
    const Case cases[] = {
        {"cell editor",
         [](TForm1& w) {
             session::Click(w.ToolButton5);
             session::ClickCell(w.StringGrid1, 1, 1);
             session::Type(w.StringGrid1, "новое");
         },
         [](Cards& k) { k[0].entries[0].value = "новое"; }},
        {"notes",
         [](TForm1& w) {
             w.PageControl1->setCurrentIndex(1);
             w.Memo1->setFocus();
             w.Memo1->moveCursor(QTextCursor::End);
             session::Type(w.Memo1, "+");
         },
         [](Cards& k) { k[0].notes += "+\r\n"; }},
        {"caption editor",
         [](TForm1& w) {
             session::Key(w.TreeView1, Qt::Key_F2);
             session::Type(w.TreeView1, "Имя");
         },
         [](Cards& k) { k[0].name = "Имя"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndEarlierRun();
        StartWith(PaneCards());
        Select(0);
        c.edit(*form);
        Exit();
        Cards expected = PaneCards();
        c.expect(expected);
        const std::optional<Cards> saved = ReadDatabaseFile(DefaultDbPath(), "secret");
        ASSERT_TRUE(saved);
        EXPECT_EQ(Describe(*saved), Describe(expected));
    }
}

}  // namespace

namespace {

// Once a copied hidden value is taken off the clipboard, no copy of it made for the clipboard
// is left in memory (the grid's own, shown while the card is, stay).
TEST_F(CardPaneTest, NoCopyOfAHiddenValueIsLeftInMemoryOnceItLeavesTheClipboard) {
    if (!kMemoryScanMeaningful)
        GTEST_SKIP() << "no scan of the heap under AddressSanitizer";
    Cards karts = PaneCards();
    karts[0].entries[1].value = "СекретныйКод9";
    StartWith(karts);
    Select(0);
    const QString value = QStringLiteral("СекретныйКод9");
    const int shown = CopiesInMemory(value);
    session::DoubleClickCell(Grid(), 0, 2);  // hidden
    ASSERT_EQ(QApplication::clipboard()->text(), value);
    ASSERT_TRUE(form->clipboardWiper.Armed());
    form->clipboardWiper.Wipe();  // what the 30 s timer does
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(CopiesInMemory(value), shown);
}

}  // namespace

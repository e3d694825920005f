/*
 * Drives a grid of byte strings through keys, clicks, focus changes and direct calls. Cells are
 * addressed as column, row, and row 0 is the header, so grid row n is row n - 1 for the inherited
 * Qt methods. The options switch between a view mode that selects whole rows and an edit mode that
 * opens a line edit on a cell. The fixture logs each OnEditingDone with the row and texts seen at
 * that moment, and many tests check that log. Events are processed after an edit ends so that
 * queued work finishes; drawing and column widths are measured against a plain QTableWidget.
 */
#include "toolkit/string_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/gui_helpers.h"
#include "toolkit/long_text.h"

namespace {

constexpr kt::GridOptions kCommonOptions =
    kt::goVertLine | kt::goHorzLine | kt::goColSizing | kt::goDblClickAutoSize | kt::goSmoothScroll;
// The two modes differ in one flag each: this one has no goEditing, so keys open no editor, and
// the other has no goRowSelect, so a single cell is selected.
constexpr kt::GridOptions kViewOptions = kCommonOptions | kt::goRowSelect;
constexpr kt::GridOptions kEditOptions = kCommonOptions | kt::goEditing;

// A snapshot taken inside the handler. Tests compare what the handler could see when the event
// came, which later changes to the grid do not alter.
struct DoneCall {
    int row;
    std::string name;
    std::string value;
};

class StringGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        grid = new kt::StringGrid(&window);
        other = new QLineEdit(&window);
        layout->addWidget(grid);
        layout->addWidget(other);
        window.resize(400, 300);
        grid->SetColCount(2);
        // Four rows are the header and three data rows, which is why the filling starts at row 1.
        grid->SetRowCount(4);
        for (int row = 1; row < 4; ++row) {
            grid->SetCell(0, row, "name" + std::to_string(row));
            grid->SetCell(1, row, "value" + std::to_string(row));
        }
        grid->OnEditingDone.Attach([this] {
            // The handler asks the grid for its current row, as the event brings none. If the
            // current cell moved before the event was raised, the wrong row would be logged.
            const int row = grid->Row();
            done.push_back({row, grid->Cell(0, row), grid->Cell(1, row)});
        });
        kt_test::ShowActive(window);
    }

    // Focuses the grid on a cell and opens its editor with F2.
    QLineEdit* StartEditing(int col, int row) {
        // Edit mode has to come first, since F2 opens nothing without goEditing, and the grid
        // needs the focus to get the key. The editor is found as the focused line edit, belongs to
        // the grid, and should be used only until the edit ends. A missing editor is reported but
        // still returned as null.
        grid->SetOptions(kEditOptions);
        grid->setFocus(Qt::OtherFocusReason);
        grid->SetCurrentCell(col, row);
        QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit* editor = kt_test::FocusedLineEdit();
        EXPECT_NE(editor, nullptr);
        return editor;
    }

    void ReplaceText(QLineEdit* editor, const QString& text) {
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    QPoint CellCentre(int col, int row) const {
        // Qt's item() takes the row first and does not count the header, hence the swapped order
        // and the row - 1.
        return grid->visualItemRect(grid->item(row - 1, col)).center();
    }

    QWidget window;
    kt::StringGrid* grid = nullptr;
    QLineEdit* other = nullptr;
    std::vector<DoneCall> done;
};

TEST_F(StringGridTest, RowZeroIsTheHeaderAndDataRowsFollowIt) {
    grid->SetCell(1, 0, "Значение");
    EXPECT_EQ(grid->RowCount(), 4);
    // The inherited rowCount() leaves the header out, so it is one less than RowCount().
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Значение"));
    EXPECT_EQ(grid->Cell(1, 0), "Значение");
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("value1"));
    EXPECT_EQ(grid->Cell(1, 1), "value1");
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
}

TEST_F(StringGridTest, OutOfRangeCellsReadEmptyAndIgnoreWrites) {
    grid->SetCell(5, 1, "x");
    grid->SetCell(0, 9, "x");
    EXPECT_EQ(grid->Cell(5, 1), "");
    EXPECT_EQ(grid->Cell(0, 9), "");
    EXPECT_EQ(grid->Cell(-1, -1), "");
    // The ignored writes must not have stretched the grid to make room for column 5 or row 9.
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_EQ(grid->RowCount(), 4);
}

TEST_F(StringGridTest, GrowingRowsOrColumnsRaisesRowInsertedWithTheNewCount) {
    struct Inserted {
        bool isColumn;
        int rows;
        int cols;
    };
    std::vector<Inserted> raised;
    grid->OnColRowInserted.Attach([&](bool isColumn, int, int) {
        // The counts are read inside the handler, which proves that the grid has its new size
        // before the event is raised.
        raised.push_back({isColumn, grid->RowCount(), grid->ColCount()});
    });
    // Three rows arrive at once, from 4 to 7, and raise one event, not three.
    grid->SetRowCount(7);
    grid->SetRowCount(3);  // shrinking raises nothing
    grid->SetColCount(3);
    grid->SetColCount(2);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_FALSE(raised[0].isColumn);
    EXPECT_EQ(raised[0].rows, 7);
    EXPECT_TRUE(raised[1].isColumn);
    EXPECT_EQ(raised[1].cols, 3);
}

TEST_F(StringGridTest, CurrentRowIsZeroWithoutADataRowAndFollowsShrinking) {
    grid->SetCurrentCell(0, 3);
    EXPECT_EQ(grid->Row(), 3);
    // Rows 1 and 2 are left, so the current row moves from 3 to the new last one. With the header
    // alone there is no current row, which Row() reports as 0.
    grid->SetRowCount(3);
    EXPECT_EQ(grid->Row(), 2);
    grid->SetRowCount(1);
    EXPECT_EQ(grid->Row(), 0);
}

// View mode selects the current row, edit mode the current cell alone: a click on another
// cell of that row then starts no delayed editing.
TEST_F(StringGridTest, TheSelectionFollowsTheModeSwitch) {
    grid->SetOptions(kViewOptions);
    grid->SetCurrentCell(0, 2);
    // Two indexes are one row of two columns.
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 2);
    grid->SetOptions(kEditOptions);
    ASSERT_EQ(grid->selectionModel()->selectedIndexes().size(), 1);
    // Model index (1, 0) is grid row 2, column 0: the cell made current before the switch stays
    // current.
    EXPECT_EQ(grid->selectionModel()->selectedIndexes()[0], grid->model()->index(1, 0));
    grid->SetOptions(kViewOptions);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 2);
}

TEST_F(StringGridTest, RowsArrivingInAGridWithoutACurrentRowMakeTheFirstCurrent) {
    grid->SetRowCount(1);
    EXPECT_EQ(grid->Row(), 0);
    // Rows 1 and 2 arrive while none is current, so the first data row is taken.
    grid->SetRowCount(3);
    EXPECT_EQ(grid->Row(), 1);
    grid->SetCurrentCell(1, 2);
    grid->SetRowCount(5);  // a current row stays where it is
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);
}

// A cell may hold a secret: the view does not copy the current cell by itself.
TEST_F(StringGridTest, CopyKeysPutNoCellOnTheClipboard) {
    for (const kt::GridOptions options : {kViewOptions, kEditOptions}) {
        grid->SetOptions(options);
        grid->setFocus(Qt::OtherFocusReason);
        grid->SetCurrentCell(1, 2);
        // A marker on the clipboard shows whether a key wrote anything. Qt's item views copy the
        // current cell on the copy keys by themselves, so the grid has to stop that in both modes.
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("clip"));
    }
}

TEST_F(StringGridTest, BytesThatAreNotUtf8SurviveUnlessEdited) {
    // The 0xFF and 0xFE bytes occur nowhere in UTF-8, and 0xC3 is a lead byte with nothing after
    // it. None of them survives a conversion to QString and back, so the grid has to keep the
    // bytes beside the text it shows.
    const std::string invalid = "pass\xff\xfe\xc3";
    grid->SetCell(1, 2, invalid);
    grid->SetCell(0, 0, invalid);
    EXPECT_EQ(grid->Cell(1, 2), invalid);
    EXPECT_EQ(grid->Cell(0, 0), invalid);

    // Confirming the editor without a change keeps the bytes.
    QLineEdit* editor = StartEditing(1, 2);
    // The editor holds the converted text. Writing that back without a change would replace the
    // invalid bytes, so an unchanged text must leave the cell alone.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->Cell(1, 2), invalid);

    editor = StartEditing(1, 2);
    ReplaceText(editor, "new");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->Cell(1, 2), "new");
}

// A card left: its cells go, set or edited, valid UTF-8 or not; the header and the rows stay,
// and the grid takes the next card's cells as before.
TEST_F(StringGridTest, WipedCellsAreEmptyAndTheHeaderStays) {
    grid->SetCell(1, 0, "Значение");
    // The wipe has to reach three kinds of cell: this one with bytes that are not UTF-8, the one
    // typed into below, and those filled by SetUp().
    grid->SetCell(1, 2, "pass\xff\xfe\xc3");
    QLineEdit* editor = StartEditing(1, 3);
    ReplaceText(editor, "typed secret");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->Cell(1, 3), "typed secret");

    grid->WipeCells();
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cell(1, 0), "Значение");
    for (int row = 1; row < 4; ++row) {
        for (int col = 0; col < 2; ++col) {
            EXPECT_EQ(grid->Cell(col, row), "") << col << "," << row;
            // Bytes and shown text are read through different calls, and both must be empty.
            EXPECT_TRUE(grid->CellText(col, row).isEmpty()) << col << "," << row;
        }
    }
    grid->SetCell(1, 2, "next card");
    EXPECT_EQ(grid->Cell(1, 2), "next card");
}

// Each way of leaving an open cell editor reports the row that was edited, with its text,
// and the current cell goes where the way leads.
TEST_F(StringGridTest, LeavingTheEditorReportsTheRowThatWasEdited) {
    enum class Leave { kEnter, kArrowDown, kClickOnRow1 };
    // The column picks which text is compared, name for column 0 and value for column 1; rowAfter
    // is the row that should be current once the editor is gone.
    struct Case {
        const char* name;
        int col;
        int row;
        const char* typed;
        Leave leave;
        int rowAfter;
    };
    const Case cases[] = {
        {"Enter", 1, 2, "typed", Leave::kEnter, 2},
        {"arrow key", 0, 1, "renamed", Leave::kArrowDown, 2},
        {"click on another row", 1, 3, "clicked away", Leave::kClickOnRow1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases change these cells: the arrow key case renames row 1, and the click case
        // then expects "value1" there.
        grid->SetCell(0, 1, "name1");
        grid->SetCell(1, 1, "value1");
        done.clear();
        QLineEdit* editor = StartEditing(c.col, c.row);
        ASSERT_NE(editor, nullptr);
        ReplaceText(editor, c.typed);
        switch (c.leave) {
            case Leave::kEnter:
                QTest::keyClick(editor, Qt::Key_Return);
                break;
            case Leave::kArrowDown:
                // In an open editor the down arrow commits the text and moves to the row below,
                // here from 1 to 2.
                QTest::keyClick(editor, Qt::Key_Down);
                break;
            case Leave::kClickOnRow1:
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
                break;
        }
        QCoreApplication::processEvents();
        // A click may report the row it lands on as well, after the edited one.
        if (c.leave == Leave::kClickOnRow1) {
            ASSERT_FALSE(done.empty());
        } else {
            ASSERT_EQ(done.size(), 1u);
        }
        // For the arrow key the report has to say row 1 although row 2 is current afterwards, so
        // the event must come before the current cell moves.
        EXPECT_EQ(done.front().row, c.row);
        EXPECT_EQ(c.col == 0 ? done.front().name : done.front().value, c.typed);
        EXPECT_EQ(grid->Row(), c.rowAfter);
        if (c.leave == Leave::kClickOnRow1) {
            // The text typed in row 3 must not end up in the row that was clicked.
            EXPECT_EQ(grid->Cell(1, 1), "value1");
        }
    }
}

TEST_F(StringGridTest, FocusLeavingTheGridRaisesEditingDoneUnchangedAndInViewMode) {
    grid->SetOptions(kViewOptions);
    grid->SetCurrentCell(0, 2);
    grid->setFocus(Qt::MouseFocusReason);
    other->setFocus(Qt::MouseFocusReason);
    // Nothing was edited and view mode is on, yet leaving the grid still reports the current row.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].row, 2);
    EXPECT_EQ(done[0].value, "value2");

    // Moving inside the grid is no leaving; the focus dropping to none in the active
    // window is.
    grid->setFocus(Qt::MouseFocusReason);
    grid->SetCurrentCell(0, 3);
    EXPECT_EQ(done.size(), 1u);
    // No other widget takes the focus here, so the grid cannot rely on seeing a new focus widget
    // to notice that it was left.
    grid->clearFocus();
    EXPECT_EQ(done.size(), 2u);
}

TEST_F(StringGridTest, OpenEditorLosingFocusToAnotherControlWritesItsRow) {
    QLineEdit* editor = StartEditing(1, 2);
    ReplaceText(editor, "half typed");
    other->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // The report may come more than once, so only the first is checked: it must carry the edited
    // row and the text as far as it was typed.
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.front().row, 2);
    EXPECT_EQ(done.front().value, "half typed");
    EXPECT_FALSE(grid->Editing());
}

TEST_F(StringGridTest, NoEditingDoneWhileAModalDialogIsInFront) {
    grid->SetOptions(kViewOptions);
    grid->setFocus(Qt::MouseFocusReason);
    QDialog modal(&window);
    modal.setModal(true);
    kt_test::ShowActive(modal);
    // Makes sure that the dialog really is modal and in front; without that the empty log below
    // would prove nothing.
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    QCoreApplication::processEvents();
    EXPECT_TRUE(done.empty());
    modal.close();
    EXPECT_TRUE(done.empty());
}

TEST_F(StringGridTest, AnEditorCommittedByAModalDialogIsReportedOnTheNextLeave) {
    QLineEdit* editor = StartEditing(1, 1);
    ReplaceText(editor, "before box");
    {
        QDialog modal(&window);
        modal.setModal(true);
        kt_test::ShowActive(modal);
        QCoreApplication::processEvents();
        // The dialog takes the focus from the editor, but the report is held back while it is in
        // front, so a handler cannot run behind a modal dialog.
        EXPECT_TRUE(done.empty());
    }
    kt_test::ShowActive(window);
    grid->setFocus(Qt::MouseFocusReason);
    other->setFocus(Qt::MouseFocusReason);
    // One report for both the edit before the dialog and the leave after it, with the text that
    // was typed.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].row, 1);
    EXPECT_EQ(done[0].value, "before box");
}

TEST_F(StringGridTest, CommitEditWritesAnOpenEditorBack) {
    // With no editor open there is nothing to commit, and the result says so.
    EXPECT_FALSE(grid->CommitEdit());
    QLineEdit* editor = StartEditing(0, 3);
    ReplaceText(editor, "pending");
    EXPECT_TRUE(grid->CommitEdit());
    // Checked without processing events first: the text is written and the event raised before
    // CommitEdit() returns.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].row, 3);
    EXPECT_EQ(done[0].name, "pending");
}

TEST_F(StringGridTest, LineBreaksPastedIntoTheEditorBecomeSpaces) {
    QApplication::clipboard()->setText(QStringLiteral("a\r\nb\nc\rd"));
    QLineEdit* editor = StartEditing(1, 1);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // A line break that comes as the text of a key press, not by pasting. It adds nothing, or the
    // result would not end with the d.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("\n"), {});
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // CR LF counts as one break and gives one space; the lone LF and the lone CR give one each.
    EXPECT_EQ(grid->Cell(1, 1), "a b c d");
}

TEST_F(StringGridTest, TypingEditsOnlyInEditMode) {
    grid->SetOptions(kViewOptions);
    grid->setFocus(Qt::MouseFocusReason);
    grid->SetCurrentCell(1, 1);
    QTest::keyClick(grid, Qt::Key_X);
    // In view mode the key must not open an editor.
    EXPECT_EQ(kt_test::FocusedLineEdit(), nullptr);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);

    grid->SetOptions(kEditOptions);
    QTest::keyClick(grid, Qt::Key_X);
    ASSERT_NE(kt_test::FocusedLineEdit(), nullptr);
    // The key that opens the editor is also its first character and replaces the old "value1".
    EXPECT_EQ(kt_test::FocusedLineEdit()->text(), QStringLiteral("x"));
    // Back to view mode: the open editor is committed first.
    grid->SetOptions(kViewOptions);
    EXPECT_EQ(grid->Cell(1, 1), "x");
    EXPECT_FALSE(grid->Editing());
}

TEST_F(StringGridTest, ClickReportsTheNewCurrentCellAndDoubleClickIsSeen) {
    grid->SetOptions(kViewOptions);
    // Starting from -1 tells an event that did not come from one raised for row or column 0.
    int clickRow = -1;
    int clickCol = -1;
    int doubleClicks = 0;
    grid->OnClick.Attach([&] {
        // The cell is read inside the handler, so the click must have moved the current cell
        // before the event is raised.
        clickRow = grid->Row();
        clickCol = grid->Col();
    });
    grid->OnDblClick.Attach([&] { ++doubleClicks; });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(1, 2));
    EXPECT_EQ(clickRow, 2);
    EXPECT_EQ(clickCol, 1);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(1, 2));
    EXPECT_EQ(doubleClicks, 1);
}

TEST_F(StringGridTest, EnterIsRaisedWhenTheFocusComesFromAnotherControl) {
    int entered = 0;
    grid->OnEnter.Attach([&] { ++entered; });
    // The focus is moved away first, so that the next line really brings it in from another
    // control.
    other->setFocus(Qt::MouseFocusReason);
    grid->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(entered, 1);
    // The editor handing the focus back is no entering.
    QLineEdit* editor = StartEditing(1, 1);
    // Esc closes the editor and the focus goes back to the grid. The editor is part of the grid,
    // so the count stays at 1.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(entered, 1);
}

TEST_F(StringGridTest, CustomDrawingPaintsOverTheDefaultDrawing) {
    grid->SetOptions(kViewOptions);
    grid->SetCurrentCell(1, 1);  // a selected row: the default drawing fills it
    std::vector<int> rowsDrawn;
    grid->OnDrawCell.Attach([&](int col, int row, QRect rect, kt::GridCanvas& canvas) {
        rowsDrawn.push_back(row);
        if (col == 1 && row == 1)
            canvas.painter.fillRect(rect, QColor(0xFF, 0xFF, 0xBB));
    });
    const QImage shot = grid->grab().toImage();
    // The picture covers the whole grid, header and frame included, while cell positions are
    // relative to the viewport, so they have to be mapped.
    const QPoint drawn = grid->viewport()->mapTo(grid, CellCentre(1, 1));
    const QPoint untouched = grid->viewport()->mapTo(grid, CellCentre(0, 1));
    EXPECT_EQ(shot.pixelColor(drawn), QColor(0xFF, 0xFF, 0xBB));
    EXPECT_NE(shot.pixelColor(untouched), QColor(0xFF, 0xFF, 0xBB));
    // Row 0 must be among the rows drawn: the header cells go through the same handler.
    EXPECT_NE(std::find(rowsDrawn.begin(), rowsDrawn.end(), 0), rowsDrawn.end());

    grid->OnDrawCell.Detach();
    const QImage plain = grid->grab().toImage();
    // With the handler gone the selected row shows its default colour again, so the yellow came
    // from the handler alone.
    EXPECT_NE(plain.pixelColor(drawn), QColor(0xFF, 0xFF, 0xBB));
}

// Texts far longer than a cell shows: words, a script of two bytes a character, characters
// of two UTF-16 units, bytes that are not UTF-8.
std::vector<std::string> LongTexts() {
    std::string words;
    std::string cyrillic;
    std::string faces;
    // Nine bytes at a time, this ends at 300006 bytes.
    while (words.size() < 300000)
        words += "word and ";
    while (cyrillic.size() < 300000)
        cyrillic += "ЗначениеЗначение";
    while (faces.size() < 100000)
        faces += "\xf0\x9f\x98\x80";
    // The order matters, as other tests take texts 0 and 1 by index. The x in front moves every
    // surrogate pair to an odd position, so cutting the text after an even number of units would
    // split a pair.
    return {words, cyrillic, "x" + faces, std::string(50000, '\xff') + "tail"};
}

// A long text is drawn as Qt draws it whole: elided at the cell's edge, the same pixels.
TEST_F(StringGridTest, LongTextsLookAsTheirWholeTextWouldDrawn) {
    QTableWidget plain(3, 2, &window);
    plain.setWordWrap(false);
    plain.setGeometry(grid->geometry());
    plain.show();
    grid->SetOptions(kViewOptions);
    for (QTableView* view : {static_cast<QTableView*>(grid), static_cast<QTableView*>(&plain)}) {
        view->setColumnWidth(0, 60);
        view->setColumnWidth(1, 150);
        // The current cell and the selection are drawn differently, so both views drop them to
        // leave just the text to compare.
        view->setCurrentIndex(QModelIndex());
        view->clearSelection();
    }
    for (const std::string& text : LongTexts()) {
        grid->SetCell(1, 2, text);
        grid->SetCell(0, 2, text);
        // Qt row 1 is grid row 2. The table owns its items and deletes the one that this replaces.
        plain.setItem(1, 1, new QTableWidgetItem(QString::fromUtf8(text)));
        plain.setItem(1, 0, new QTableWidgetItem(QString::fromUtf8(text)));
        for (int col : {0, 1}) {
            SCOPED_TRACE(text.substr(0, 8) + " in column " + std::to_string(col));
            const QRect cell = grid->visualRect(grid->model()->index(1, col));
            // Pixels can be compared only if both cells have the same place and size.
            ASSERT_EQ(cell, plain.visualRect(plain.model()->index(1, col)));
            const QImage drawn = grid->viewport()->grab(cell).toImage();
            EXPECT_EQ(drawn, plain.viewport()->grab(cell).toImage());
        }
    }
}

// A double click on the border fits the column to its text, as the default does; a text too
// long for any screen widens it by the start that is measured.
TEST_F(StringGridTest, DoubleClickOnTheBorderFitsTheColumn) {
    QTableWidget plain(3, 2, &window);
    plain.setWordWrap(false);
    plain.setItem(0, 1, new QTableWidgetItem(QStringLiteral("value1")));
    plain.setItem(1, 1, new QTableWidgetItem(QStringLiteral("a somewhat longer value2")));
    plain.setItem(2, 1, new QTableWidgetItem(QStringLiteral("value3")));
    // The width Qt chooses for the same three texts is the one the grid must reach by the double
    // click.
    plain.resizeColumnToContents(1);
    grid->SetOptions(kViewOptions);
    grid->SetCell(1, 2, "a somewhat longer value2");
    QHeaderView* header = grid->horizontalHeader();
    const auto doubleClickBorder = [&] {
        // The last pixel of the section, where the header takes hold of its border. A section at
        // 60 with a width of 150 gives 209. It is worked out again on each call, because the first
        // double click moves the border.
        const int border = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(border, 5));
    };
    doubleClickBorder();
    EXPECT_EQ(grid->columnWidth(1), plain.columnWidth(1));

    grid->SetCell(1, 2, LongTexts()[0]);
    doubleClickBorder();
    // A lower bound, not an exact width: the long text is measured only up to a limit, and the
    // column must still end up wider than that.
    EXPECT_GT(grid->columnWidth(1), kt::kWidestMeasuredText);
}

// Without goDblClickAutoSize the border only drags: a double click leaves the width.
TEST_F(StringGridTest, DoubleClickOnTheBorderFitsNothingWithoutTheOption) {
    // Clears that one flag and leaves the rest of view mode as it is.
    grid->SetOptions(kViewOptions & ~kt::goDblClickAutoSize);
    grid->SetCell(1, 2, "a somewhat longer value2");
    grid->setColumnWidth(1, 30);
    QHeaderView* header = grid->horizontalHeader();
    const int border = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(border, 5));
    EXPECT_EQ(grid->columnWidth(1), 30);
    // The counter-check: the width is still 30, so the same point is still on the border, and with
    // the option back the column grows. The first click therefore hit the border too.
    grid->SetOptions(kViewOptions);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(border, 5));
    EXPECT_GT(grid->columnWidth(1), 30);
}

// The line edit's default limit of 32767 characters would cut a longer value on any commit.
TEST_F(StringGridTest, TheEditorKeepsALongValueWhole) {
    // The text has 150000 characters in 300000 bytes, far beyond the limit of 32767.
    const std::string value = LongTexts()[1];
    grid->SetCell(1, 2, value);
    QLineEdit* editor = StartEditing(1, 2);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString::fromUtf8(value));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_FALSE(done.empty());
    // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes.
    EXPECT_TRUE(done.back().value == value);
    EXPECT_TRUE(grid->Cell(1, 2) == value);
}

}  // namespace

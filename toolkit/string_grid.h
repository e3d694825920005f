#pragma once

#include <QAbstractItemDelegate>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTableWidget>
#include <memory>
#include <string>

#include "toolkit/editor_commit.h"
#include "toolkit/event.h"

class QPainter;
class QStyleOptionViewItem;

namespace kt {

class FocusLeaveWatch;
class GridDelegate;
class GridHeader;

// The grid's options. The header row always draws the lines between its sections, as every
// style draws them.
enum GridOption : unsigned {
    goVertLine = 1u << 0,          // lines between the data cells: either option draws both kinds
    goHorzLine = 1u << 1,          // the same
    goColSizing = 1u << 2,         // columns resized by dragging their border
    goRowSelect = 1u << 3,         // whole rows selected, else single cells
    goEditing = 1u << 4,           // cells edited in place
    goDblClickAutoSize = 1u << 5,  // with goColSizing: a double click on a border fits the column
    goSmoothScroll = 1u << 6,      // scrolled by pixels, else by whole cells
};
using GridOptions = unsigned;

// What a custom drawing handler paints with: the painter, set up with the font the grid
// prepared for the cell.
struct GridCanvas {
    QPainter& painter;
    const QStyleOptionViewItem& option;
};

// A string grid whose row 0 is its header row. Cells hold byte strings: a cell's bytes come
// back exactly as they were set (valid UTF-8 or not) unless the user edited the cell. Text
// typed or pasted into a cell editor stays on one line: each line break becomes a space.
class StringGrid : public EditorCommit<QTableWidget> {
public:
    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    int RowCount() const;         // header row included
    void SetRowCount(int count);  // count >= 1; growing raises OnColRowInserted
    int ColCount() const;
    void SetColCount(int count);  // growing raises OnColRowInserted

    std::string Cell(int col, int row) const;  // row 0 is the header
    // The cell's text as it is drawn, shared rather than copied: for painting, at any length.
    QString CellText(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    // Empties every data cell (the header row stays), overwriting the text and bytes each one
    // held: for secrets, once the cells are no longer shown. See toolkit/wipe_text.h for what
    // cannot be overwritten.
    void WipeCells();
    // What the cell shows: while a cell editor is open on it, the editor's text (not yet
    // written to the cell), else the cell's text.
    std::string ShownCell(int col, int row) const;

    // The current row and column; row 0 when no data row is current (rows arriving in a grid
    // without a current row make row 1 current). While OnEditingDone runs for a committed
    // cell edit, Row() is the row of the edited cell.
    int Row() const;
    int Col() const;
    void SetRow(int row);
    void SetCurrentCell(int col, int row);

    GridOptions Options() const { return options_; }
    // Leaving goEditing first commits an open cell editor.
    void SetOptions(GridOptions options);

    // CommitEdit and CommitChangedEdit (toolkit/editor_commit.h) report an edit through
    // OnEditingDone for the editor's row.
    bool Editing() const { return !openEditor_.isNull(); }

    // Raised when the row or the column count grows; the new count is already reported.
    Event<bool /*isColumn*/, int /*sIndex*/, int /*tIndex*/> OnColRowInserted;
    // Raised when a cell edit is confirmed, and whenever the grid or its editor loses the
    // focus to another control of the active window (changed or not, in any mode); never
    // while a modal dialog is in front.
    Event<> OnEditingDone;
    Event<> OnEnter;     // the grid received the focus
    Event<> OnClick;     // a click on a data cell, after the current cell moved there
    Event<> OnDblClick;  // a double click on a data cell
    // Custom drawing, after the default drawing of the cell (data rows and header alike).
    Event<int /*col*/, int /*row*/, QRect /*rect*/, GridCanvas& /*canvas*/> OnDrawCell;

protected:
    // The view's own copy of the current cell (Ctrl+C, Ctrl+Insert) is left out: a cell may
    // hold a secret, and what the program copies goes through its own copy command.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QWidget* OpenEditor() const override { return openEditor_; }
    void CloseUnchanged(QWidget* editor) override;

private:
    friend class GridDelegate;
    friend class GridHeader;

    QTableWidgetItem* CellItem(int col, int row) const;
    void EditorOpened(QWidget* editor, const QModelIndex& index) {
        openEditor_ = editor;
        editorIndex_ = index;
    }
    void EditCommitted(int row);
    void RaiseDrawCell(QPainter& painter, const QStyleOptionViewItem& option, int col, int row);

    GridOptions options_ = 0;
    int committedRow_ = -1;  // Row() while OnEditingDone runs for a committed edit
    bool closingEditor_ = false;
    QPointer<QWidget> openEditor_;
    QPersistentModelIndex editorIndex_;  // the cell the open editor edits
    // Last member: gone before the widget's own destruction moves the focus.
    std::unique_ptr<FocusLeaveWatch> focusWatch_;
};

}  // namespace kt

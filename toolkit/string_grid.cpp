/*
 * Presents a QTableWidget as a grid that counts its header as row 0, so table row r is grid row r
 * + 1 wherever the two meet. An edit starts in the delegate's createEditor, which registers the
 * editor with the grid, and is committed in setModelData, which writes the cell and then raises
 * OnEditingDone with Row() held at the edited row. The focus watch raises the same event when the
 * focus leaves. Cells and header sections are painted by Qt first and then both pass through
 * RaiseDrawCell to the drawing handler.
 */
#include "toolkit/string_grid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "toolkit/byte_text.h"
#include "toolkit/focus_watch.h"
#include "toolkit/long_text_delegate.h"
#include "toolkit/single_line.h"
#include "toolkit/wipe_text.h"

namespace kt {

// Cell editors stay single-line; every commit names the edited cell's row; custom drawing
// runs after the default painting of a cell.
class GridDelegate : public LongTextDelegate {
public:
    explicit GridDelegate(StringGrid& grid) : LongTextDelegate(&grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // Both are set before the view loads the cell's text into the editor, so a long text
            // is not cut on the way in.
            KeepSingleLine(*line);
            KeepWholeText(*line);
        }
        grid_.EditorOpened(editor, index);
        return editor;
    }

    // Every way a cell edit is committed (Enter, Tab, arrow keys, a click elsewhere, focus
    // loss) passes here with the edited cell's index, also after the current cell moved on.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // Written before the event is raised, so that a handler of OnEditingDone reads the new
        // text from the cell.
        QStyledItemDelegate::setModelData(editor, model, index);
        grid_.EditCommitted(index.row() + 1);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        LongTextDelegate::paint(painter, option, index);
        if (!grid_.OnDrawCell.Attached())
            return;
        // The option passed in lacks the cell's own text, font and colours; initStyleOption fills
        // them into a copy for the handler.
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        grid_.RaiseDrawCell(*painter, cell, index.column(), index.row() + 1);
    }

private:
    StringGrid& grid_;
};

// The header is the grid's row 0: custom drawing reaches it too.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(StringGrid& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (!grid_.OnDrawCell.Attached() || !rect.isValid())
            return;
        // No item option exists for a header section, so one is put together here. initFrom sets
        // the rectangle of the whole header, so the section's own must be assigned after it.
        QStyleOptionViewItem cell;
        cell.initFrom(this);
        cell.rect = rect;
        cell.font = font();
        if (const QTableWidgetItem* item = grid_.horizontalHeaderItem(logicalIndex)) {
            cell.text = item->text();
        }
        grid_.RaiseDrawCell(*painter, cell, logicalIndex, 0);
    }

private:
    StringGrid& grid_;
};

StringGrid::StringGrid(QWidget* parent) : EditorCommit<QTableWidget>(parent) {
    auto* header = new GridHeader(*this);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    setHorizontalHeader(header);
    // In place of the view's own fitting, which follows every double click on a border.
    disconnect(header, &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
    // The order matters: setHorizontalHeader makes the connection removed above, and a disconnect
    // placed after this connect would remove this handler too, since the grid is the receiver of
    // both.
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int col) {
        if ((options_ & goDblClickAutoSize) != 0)
            resizeColumnToContents(col);
    });
    verticalHeader()->hide();
    setItemDelegate(new GridDelegate(*this));
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // A grid with data rows always has one of them current: the first, when rows
                // arrive in a grid that had none.
                if (!currentIndex().isValid() && columnCount() > 0)
                    SetRow(1);
                // Table rows become grid rows: going from RowCount() 1 to 4 inserts table rows 0
                // to 2 and reports 1 to 3. Columns need no such shift.
                OnColRowInserted(false, first + 1, last + 1);
            });
    connect(
        model(), &QAbstractItemModel::columnsInserted, this,
        [this](const QModelIndex&, int first, int last) { OnColRowInserted(true, first, last); });
    connect(this, &QTableWidget::cellClicked, this, [this](int, int) { OnClick(); });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnDblClick(); });
    focusWatch_ = std::make_unique<FocusLeaveWatch>(*this, [this] { OnEditingDone(); });
}

// Defined here because the header only declares FocusLeaveWatch, and the unique_ptr needs the full
// type to delete it.
StringGrid::~StringGrid() {
    focusWatch_.reset();
}

int StringGrid::RowCount() const {
    return rowCount() + 1;
}

void StringGrid::SetRowCount(int count) {
    // A count of 4 makes 3 table rows; zero or less counts as 1, the header alone.
    setRowCount(std::max(count, 1) - 1);
}

int StringGrid::ColCount() const {
    return columnCount();
}

void StringGrid::SetColCount(int count) {
    setColumnCount(std::max(count, 0));
}

// Returns null both for a position outside the grid and for a cell that was never given an item,
// so a caller that must tell them apart, as SetCell does, checks the range itself.
QTableWidgetItem* StringGrid::CellItem(int col, int row) const {
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount())
        return nullptr;
    return row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
}

std::string StringGrid::Cell(int col, int row) const {
    const QTableWidgetItem* cell = CellItem(col, row);
    if (cell == nullptr)
        return {};
    return TextBytes(cell->text(), cell->data(kSetTextRole), cell->data(kBytesRole));
}

QString StringGrid::CellText(int col, int row) const {
    const QTableWidgetItem* cell = CellItem(col, row);
    return cell == nullptr ? QString() : cell->text();
}

void StringGrid::SetCell(int col, int row, const std::string& text) {
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount())
        return;
    QTableWidgetItem* cell = CellItem(col, row);
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        if (row == 0) {
            setHorizontalHeaderItem(col, cell);
        } else {
            setItem(row - 1, col, cell);
        }
    }
    const QString shown = ShownText(text);
    // The text is stored twice: a cell editor changes only the item's text, so the copy under
    // kSetTextRole shows later whether the cell still holds what was set here.
    cell->setData(kBytesRole, StoredBytes(text));
    cell->setData(kSetTextRole, shown);
    cell->setText(shown);
}

namespace {

// The item's own references go first, so that the copies taken here hold the characters alone.
void WipeCell(QTableWidgetItem& cell) {
    QString text = cell.text();
    QString setText = cell.data(kSetTextRole).toString();
    QByteArray bytes = cell.data(kBytesRole).toByteArray();
    cell.setData(kBytesRole, QVariant());
    cell.setData(kSetTextRole, QVariant());
    cell.setText(QString());
    // Two strings sharing one buffer would keep each other from being its sole holder, so one
    // reference is dropped before the wipe.
    if (setText.constData() == text.constData())
        setText.clear();  // the same characters: the cell was not edited since they were set
    WipeText(setText);
    WipeText(text);
    WipeText(bytes);
}

}  // namespace

void StringGrid::WipeCells() {
    for (int row = 0; row < rowCount(); ++row) {
        for (int col = 0; col < columnCount(); ++col) {
            if (QTableWidgetItem* cell = item(row, col))
                WipeCell(*cell);
        }
    }
}

std::string StringGrid::ShownCell(int col, int row) const {
    const auto* editor = qobject_cast<const QLineEdit*>(openEditor_.data());
    const QTableWidgetItem* cell = CellItem(col, row);
    // The editor counts only if it is open on this very cell. The persistent index follows its
    // cell when rows are inserted above it.
    if (editor == nullptr || row < 1 || editorIndex_ != model()->index(row - 1, col))
        return Cell(col, row);
    if (cell == nullptr)
        return editor->text().toUtf8().toStdString();
    // The same reading as in Cell(), with the editor's text in place of the item's.
    return TextBytes(editor->text(), cell->data(kSetTextRole), cell->data(kBytesRole));
}

int StringGrid::Row() const {
    // The current cell may already have moved on when an edit is committed, so the edited row
    // takes precedence. Otherwise no current row, -1 in the table, gives 0.
    if (committedRow_ >= 0)
        return committedRow_;
    return currentRow() + 1;
}

int StringGrid::Col() const {
    return std::max(currentColumn(), 0);
}

void StringGrid::SetRow(int row) {
    SetCurrentCell(Col(), row);
}

void StringGrid::SetCurrentCell(int col, int row) {
    if (row < 1 || row >= RowCount()) {
        setCurrentIndex(QModelIndex());
        return;
    }
    // In a grid of 3 columns, column 7 becomes 2. The inner max keeps the upper bound at 0 when
    // there are no columns, as std::clamp requires it not to be below the lower one.
    setCurrentCell(row - 1, std::clamp(col, 0, std::max(columnCount() - 1, 0)));
}

void StringGrid::SetOptions(GridOptions options) {
    // Done before options_ changes, so a handler run by the commit still reads the old options.
    if ((options & goEditing) == 0)
        CommitEdit();
    options_ = options;
    const QAbstractItemView::SelectionBehavior behavior = (options & goRowSelect) != 0
                                                              ? QAbstractItemView::SelectRows
                                                              : QAbstractItemView::SelectItems;
    if (behavior != selectionBehavior()) {
        setSelectionBehavior(behavior);
        // The selection follows: the current row in view mode, the current cell alone in
        // edit mode, where a click on a selected cell would open its editor after a delay.
        if (currentIndex().isValid()) {
            // The selection made under the old behaviour would otherwise remain. NoUpdate is zero
            // and adds nothing, which leaves the current cell alone selected.
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect |
                                                         (behavior == QAbstractItemView::SelectRows
                                                              ? QItemSelectionModel::Rows
                                                              : QItemSelectionModel::NoUpdate));
        }
    }
    setEditTriggers((options & goEditing) != 0
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                        : QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode((options & goColSizing) != 0 ? QHeaderView::Interactive
                                                                          : QHeaderView::Fixed);
    setShowGrid((options & (goVertLine | goHorzLine)) != 0);
    setHorizontalScrollMode((options & goSmoothScroll) != 0 ? QAbstractItemView::ScrollPerPixel
                                                            : QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(horizontalScrollMode());
}

void StringGrid::CloseUnchanged(QWidget* editor) {
    // Closes without writing the editor's text to the model; the call goes through this class's
    // closeEditor, which also forgets the editor.
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void StringGrid::EditCommitted(int row) {
    // An editor also commits when a modal dialog takes the focus; the edit is then reported
    // when the focus next leaves the grid.
    QWidget* modal = QApplication::activeModalWidget();
    // A grid that itself sits in the modal dialog has that dialog as its window(), and its edits
    // are reported as usual.
    if (modal != nullptr && modal != window())
        return;
    // Set only while the event runs: an edit in row 3 committed by a click on row 5 reports Row()
    // 3 to the handler, and 5 afterwards.
    committedRow_ = row;
    OnEditingDone();
    committedRow_ = -1;
}

void StringGrid::RaiseDrawCell(QPainter& painter, const QStyleOptionViewItem& option, int col,
                               int row) {
    // Saving and restoring keeps the handler's changes to pen, font or clip from reaching the
    // cells painted next. The clip is intersected, so the handler can draw neither outside the
    // cell nor outside the area already being painted.
    painter.save();
    painter.setClipRect(option.rect, Qt::IntersectClip);
    painter.setFont(option.font);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter.setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    GridCanvas canvas{painter, option};
    OnDrawCell(col, row, option.rect, canvas);
    painter.restore();
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // An ignored key event goes on to the parent widget, so the key is not swallowed here.
        event->ignore();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void StringGrid::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    // Entering from another control; not the focus coming back from the grid's own cell
    // editor, nor the window becoming active again.
    const Qt::FocusReason reason = event->reason();
    if (closingEditor_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        return;
    }
    OnEnter();
}

void StringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The base class may give the focus back to the grid during this call; the flag tells
    // focusInEvent that this is not an entry from another control.
    closingEditor_ = true;
    QTableWidget::closeEditor(editor, hint);
    closingEditor_ = false;
    // Closing with Tab can open the next cell's editor inside the base call, and that one must
    // stay registered. The closed editor is forgotten explicitly because Qt deletes it later,
    // until when the QPointer would still report it as open.
    if (openEditor_ == editor)
        openEditor_ = nullptr;
}

}  // namespace kt

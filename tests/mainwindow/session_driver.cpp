/*
 * Plays a user at the main window: helpers turn a node or cell into a point, send mouse or key
 * events through QTest and then call Settle, so that queued work is done before the test looks.
 * Typed text goes to the focused widget, so a click or setFocus has to come first. Shape and
 * Describe turn the results into strings for comparison.
 */
#include "tests/mainwindow/session_driver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <sstream>

namespace session {

kt::TreeNode Node(kt::TreeView* tree, int index) {
    return tree->TopLevel(index);
}

kt::TreeNode Node(kt::TreeNode parent, int index) {
    return kt::TreeView::Child(parent, index);
}

namespace {

// Collapsed children are walked too, so a collapsed A holding B gives "A-(B)"; a node without
// children ends at its caption.
std::string ShapeOf(kt::TreeView* tree, kt::TreeNode node) {
    std::string text = tree->Text(node);
    if (!tree->HasChildren(node))
        return text;
    text += tree->IsExpanded(node) ? "+(" : "-(";
    for (int i = 0; i < kt::TreeView::ChildCount(node); ++i) {
        if (i > 0)
            text += " ";
        text += ShapeOf(tree, kt::TreeView::Child(node, i));
    }
    return text + ")";
}

QPoint CellCentre(kt::StringGrid* grid, int col, int row) {
    if (row == 0) {
        QHeaderView* header = grid->horizontalHeader();
        return QPoint(header->sectionViewportPosition(col) + header->sectionSize(col) / 2,
                      header->height() / 2);
    }
    // visualRect depends on the scroll position, so the scroll has to come first. Row 0 is the
    // header, hence row 1 is model row 0.
    grid->scrollTo(grid->model()->index(row - 1, col));
    return grid->visualRect(grid->model()->index(row - 1, col)).center();
}

}  // namespace

std::string Shape(kt::TreeView* tree) {
    std::string text;
    for (int i = 0; i < tree->TopLevelCount(); ++i) {
        if (i > 0)
            text += " ";
        text += ShapeOf(tree, tree->TopLevel(i));
    }
    return text;
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    Settle();
}

void ClickNode(kt::TreeView* tree, kt::TreeNode node) {
    tree->ScrollTo(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->NodeRect(node).center());
    Settle();
}

void ClickExpander(kt::TreeView* tree, kt::TreeNode node) {
    tree->ScrollTo(node);
    // Measured after the scroll, which can move the node. With a left edge of 40 and an
    // indentation of 20 the click lands at x = 30.
    const QRect rect = tree->NodeRect(node);
    // The expand button sits in the indentation just left of the caption.
    const QPoint point(rect.left() - tree->indentation() / 2, rect.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
    Settle();
}

void ClickCell(kt::StringGrid* grid, int col, int row) {
    // The header is a widget of its own, so this choice has to match the one in CellCentre.
    QWidget* target = row == 0 ? grid->horizontalHeader()->viewport() : grid->viewport();
    QTest::mouseClick(target, Qt::LeftButton, {}, CellCentre(grid, col, row));
    Settle();
}

// Takes rows from 1 up, since both clicks go to the grid's viewport. They share one point, worked
// out before the first click can scroll anything.
void DoubleClickCell(kt::StringGrid* grid, int col, int row) {
    const QPoint centre = CellCentre(grid, col, row);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
    Settle();
}

void Type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // Looked up for each character, because an earlier one may open an editor that takes the
        // focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    Settle();
}

void Key(QWidget* widget, int key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    Settle();
}

QWidget* FocusedEditor() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

namespace {

void Quote(std::ostream& out, const std::string& bytes) {
    out << '"' << bytes << '"';
}

void DescribeTo(std::ostream& out, const tzapkart& entry) {
    out << '{';
    Quote(out, entry.name);
    out << ", ";
    Quote(out, entry.value);
    out << ", " << static_cast<int>(entry.attr) << '}';
}

// Tests compare these texts, so a field left out here could differ unnoticed.
void DescribeTo(std::ostream& out, const tkart& card) {
    out << "card " << card.id << " (parent " << card.parent << ", " << (card.expanded ? '+' : '-')
        << ") ";
    Quote(out, card.name);
    out << ':';
    for (const tzapkart& entry : card.entries) {
        out << ' ';
        DescribeTo(out, entry);
    }
    out << " notes ";
    Quote(out, card.notes);
}

}  // namespace

std::string Describe(const tzapkart& entry) {
    std::ostringstream out;
    DescribeTo(out, entry);
    return out.str();
}

std::string Describe(const tkart& card) {
    std::ostringstream out;
    DescribeTo(out, card);
    return out.str();
}

std::string Describe(const Cards& karts) {
    std::ostringstream out;
    for (const tkart& card : karts) {
        DescribeTo(out, card);
        out << '\n';
    }
    return out.str();
}

// Events handled in one round may queue more for the next, so a single round might return too
// early.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

}  // namespace session

#include "toolkit/tree_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <utility>

#include "toolkit/byte_text.h"
#include "toolkit/single_line.h"

namespace kt {

// Tells an accepted caption edit (it passes setModelData) from an abandoned one (Esc, which
// only closes the editor).
class TreeDelegate : public QStyledItemDelegate {
public:
    explicit TreeDelegate(TreeView& tree) : QStyledItemDelegate(&tree), tree_(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            KeepSingleLine(*line);
        accepted_ = false;
        tree_.EditorOpened(editor);
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        QStyledItemDelegate::setModelData(editor, model, index);
        accepted_ = true;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        QStyledItemDelegate::destroyEditor(editor, index);
        const bool accepted = accepted_;
        accepted_ = false;
        tree_.EditorClosed(index, accepted);
    }

private:
    TreeView& tree_;
    mutable bool accepted_ = false;
};

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new TreeDelegate(*this));

    // The selected node stays highlighted while the tree does not have the focus.
    QPalette keepSelection = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        keepSelection.setColor(QPalette::Inactive, role,
                               keepSelection.color(QPalette::Active, role));
    }
    setPalette(keepSelection);

    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { OnExpanded(node); });
    connect(this, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* node) { OnCollapsed(node); });
}

namespace {

// A node that keeps its data value as a plain member instead of a variant in the item's role
// table: one stored value and one allocation fewer per node, which counts in a large tree.
// The value is still read and written as Qt::UserRole.
class TreeItem final : public QTreeWidgetItem {
public:
    TreeItem(const QString& caption, std::int32_t value)
        : QTreeWidgetItem(QTreeWidgetItem::UserType), value_(value) {
        setFlags(flags() | Qt::ItemIsEditable);
        setText(0, caption);
    }

    QVariant data(int column, int role) const override {
        if (column == 0 && role == Qt::UserRole)
            return value_;
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override {
        if (column != 0 || role != Qt::UserRole) {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        const std::int32_t changed = value.toInt();
        if (changed == value_)
            return;
        value_ = changed;
        emitDataChanged();
    }

private:
    std::int32_t value_;
};

}  // namespace

// Stored bytes are kept only when the shown text would not give them back (TextBytes falls
// back to the text's UTF-8): one stored value fewer for nearly every caption.
TreeNode TreeView::NewNode(const std::string& caption, std::int32_t value) {
    auto* node = new TreeItem(ShownText(caption), value);
    if (!ShownTextKeepsBytes(caption))
        node->setData(0, kBytesRole, StoredBytes(caption));
    return node;
}

TreeNode TreeView::AddChild(TreeNode parent, const std::string& caption, std::int32_t value) {
    TreeNode node = NewNode(caption, value);
    if (parent == nullptr) {
        if (updateDepth_ > 0) {
            pendingTopLevel_.addChild(node);
        } else {
            addTopLevelItem(node);
        }
        return node;
    }
    // A parent outside the tree (added in this batch) takes the child without any model
    // notification.
    parent->addChild(node);
    if (!autoExpand || parent->isExpanded())
        return node;
    if (updateDepth_ > 0 && parent->treeWidget() == nullptr) {
        if (pendingExpansion_.empty() || pendingExpansion_.back() != parent)
            pendingExpansion_.push_back(parent);
    } else {
        parent->setExpanded(true);
    }
    return node;
}

void TreeView::BeginUpdate() {
    ++updateDepth_;
}

void TreeView::EndUpdate() {
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    insertTopLevelItems(topLevelItemCount(), pendingTopLevel_.takeChildren());
    for (TreeNode parent : std::exchange(pendingExpansion_, {})) {
        if (!parent->isExpanded())
            parent->setExpanded(true);
    }
}

void TreeView::DiscardPending() {
    qDeleteAll(pendingTopLevel_.takeChildren());
    pendingExpansion_.clear();
}

void TreeView::Clear() {
    DiscardPending();
    clear();
}

int TreeView::Count() const {
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<TreeView*>(this)); *it != nullptr; ++it)
        ++count;
    return count;
}

std::vector<TreeNode> TreeView::Nodes() const {
    std::vector<TreeNode> nodes;
    for (QTreeWidgetItemIterator it(const_cast<TreeView*>(this)); *it != nullptr; ++it) {
        nodes.push_back(*it);
    }
    return nodes;
}

TreeNode TreeView::Selected() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

bool TreeView::HasChildren(TreeNode node) const {
    return node != nullptr && node->childCount() > 0;
}

void TreeView::SetExpanded(TreeNode node, bool expanded) {
    if (!HasChildren(node))
        return;
    node->setExpanded(expanded);
}

std::string TreeView::Text(TreeNode node) {
    if (node == nullptr)
        return {};
    return TextBytes(node->text(0), node->data(0, kBytesRole));
}

std::int32_t TreeView::Data(TreeNode node) {
    return node == nullptr ? 0 : node->data(0, Qt::UserRole).toInt();
}

TreeNode TreeView::Parent(TreeNode node) {
    if (node == nullptr)
        return nullptr;
    TreeNode parent = node->parent();
    return parent != nullptr && parent->type() == kPendingHolderType ? nullptr : parent;
}

bool TreeView::CommitEdit() {
    QWidget* editor = openEditor_;
    if (editor == nullptr)
        return false;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void TreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    closingEditor_ = true;
    QTreeWidget::closeEditor(editor, hint);
    closingEditor_ = false;
}

void TreeView::EditorClosed(const QModelIndex& index, bool accepted) {
    openEditor_ = nullptr;
    // Editors also go when their node is removed; only a closed edit is reported.
    if (!closingEditor_)
        return;
    if (TreeNode node = itemFromIndex(index))
        OnEditingEnd(node, !accepted);
}

bool TreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return ShowElidedCaption(event);
    return QTreeWidget::viewportEvent(event);
}

bool TreeView::ShowElidedCaption(QEvent* event) {
    auto* help = static_cast<QHelpEvent*>(event);
    const TreeNode node = itemAt(help->pos());
    if (node == nullptr) {
        QToolTip::hideText();
        return true;
    }
    const QRect place = visualItemRect(node);
    const int room = std::min(place.right(), viewport()->width()) - place.left();
    const QString caption = node->text(0);
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2;
    if (fontMetrics().horizontalAdvance(caption) + margin > room) {
        QToolTip::showText(help->globalPos(), caption, viewport(), place);
    } else {
        QToolTip::hideText();
    }
    return true;
}

}  // namespace kt

namespace kt {

void TreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    DrawBranchLines(*painter, rect, index);
    QTreeWidget::drawBranches(painter, rect, index);
}

// Connecting lines, whatever the style draws: each indentation slot of a row gets the line of
// its level, and the node's own slot a branch to its caption.
void TreeView::DrawBranchLines(QPainter& painter, const QRect& rect,
                               const QModelIndex& index) const {
    const int indent = indentation();
    if (indent <= 0 || !rect.isValid())
        return;
    painter.save();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    const auto hasNextSibling = [](const QModelIndex& at) {
        return at.sibling(at.row() + 1, 0).isValid();
    };
    int slotEnd = rect.right() + 1;
    const int middle = rect.center().y();
    int x = slotEnd - indent / 2;
    painter.drawLine(x, rect.top(), x, hasNextSibling(index) ? rect.bottom() : middle);
    painter.drawLine(x, middle, slotEnd - 1, middle);
    for (QModelIndex ancestor = index.parent();
         ancestor.isValid() && slotEnd - indent > rect.left(); ancestor = ancestor.parent()) {
        slotEnd -= indent;
        x = slotEnd - indent / 2;
        if (hasNextSibling(ancestor))
            painter.drawLine(x, rect.top(), x, rect.bottom());
    }
    painter.restore();
}

}  // namespace kt

/*
 * Puts a Qt tree view in front of a TreeModel and translates between node pointers and model
 * indexes, so that callers never handle an index. Additions go to the model at once, but inside a
 * batch the expansion of parents is held back, and a batch that starts empty or clears the tree
 * keeps one model reset open until the outermost EndUpdate. A caption edit passes through the
 * delegate, which notes whether the text was committed, and then through closeEditor and
 * EditorClosed, which raise OnEditingEnd. The rest paints the connecting lines and shows tooltips
 * for captions that do not fit.
 */
#include "toolkit/tree_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <utility>

#include "toolkit/long_text.h"
#include "toolkit/long_text_delegate.h"
#include "toolkit/plain_text.h"
#include "toolkit/single_line.h"

namespace kt {

// Tells an accepted caption edit (it passes setModelData) from an abandoned one (Esc, which
// only closes the editor).
class TreeDelegate : public LongTextDelegate {
public:
    explicit TreeDelegate(TreeView& tree) : LongTextDelegate(&tree), tree_(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            KeepSingleLine(*line);
            KeepWholeText(*line);
        }
        // Each edit starts as abandoned; only setModelData changes that.
        accepted_ = false;
        tree_.EditorOpened(editor);
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        QStyledItemDelegate::setModelData(editor, model, index);
        accepted_ = true;
    }

    // Runs when the view releases the editor, after any setModelData. The flag is copied and reset
    // before the tree is told, since an OnEditingEnd handler runs inside that call and may open
    // another editor.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        QStyledItemDelegate::destroyEditor(editor, index);
        const bool accepted = accepted_;
        accepted_ = false;
        tree_.EditorClosed(index, accepted);
    }

private:
    TreeView& tree_;
    // Mutable because Qt declares the delegate's editor functions const.
    mutable bool accepted_ = false;
};

TreeView::TreeView(QWidget* parent) : EditorCommit<QTreeView>(parent), model_(new TreeModel(this)) {
    // Has to come before the connection to selectionModel() below: setModel gives the view a new
    // selection model, and a connection to an earlier one would hear nothing.
    setModel(model_);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new TreeDelegate(*this));

    // The selected node stays highlighted while the tree does not have the focus.
    QPalette keepSelection = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        keepSelection.setColor(QPalette::Inactive, role,
                               keepSelection.color(QPalette::Active, role));
    }
    setPalette(keepSelection);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OnSelectionChanged(); });
    // Qt emits these signals for the user's clicks and for SetExpanded alike, so handlers hear of
    // both.
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { OnExpanded(TreeModel::ItemOf(index)); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { OnCollapsed(TreeModel::ItemOf(index)); });
}

TreeNode TreeView::AddChild(TreeNode parent, const std::string& caption, std::int32_t value) {
    TreeNode node = model_->Append(parent, caption, value, !rebuilding_);
    if (parent == nullptr || !autoExpand)
        return node;
    if (updateDepth_ > 0) {
        // Comparing with the last entry alone keeps a run of children under one parent to a single
        // entry. Parents added to in the order P, Q, P are still listed three times; EndUpdate
        // skips the second P because it is expanded by then.
        if (pendingExpansion_.empty() || pendingExpansion_.back() != parent)
            pendingExpansion_.push_back(parent);
    } else if (!IsExpanded(parent)) {
        SetExpanded(parent, true);
    }
    return node;
}

void TreeView::BeginUpdate() {
    // Only the outermost call can start a rebuild here; a nested one merely raises the depth.
    if (updateDepth_++ == 0 && model_->Count() == 0)
        StartRebuild();
}

void TreeView::EndUpdate() {
    // An EndUpdate without a BeginUpdate does nothing, and an inner one only lowers the depth:
    // from 2 to 1 it returns here, from 1 to 0 it goes on to finish the batch.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    // The reset has to end before the expansions below, because a view forgets its expanded nodes
    // when its model is reset.
    if (std::exchange(rebuilding_, false))
        model_->EndReset();
    // The list is moved out first, so OnExpanded handlers that start a batch of their own fill a
    // fresh list and not the one being walked.
    for (TreeNode parent : std::exchange(pendingExpansion_, {})) {
        if (!IsExpanded(parent))
            SetExpanded(parent, true);
    }
}

// Clear, called inside the batch, makes sure a reset is open before AppendAll runs. Nothing is put
// on the pending list, so the nodes stay collapsed even with autoExpand set. Within an outer batch
// they appear only at that batch's EndUpdate.
std::vector<TreeNode> TreeView::Rebuild(const std::vector<TreeModel::NewNode>& nodes) {
    BeginUpdate();
    Clear();
    std::vector<TreeNode> made;
    try {
        made = model_->AppendAll(nodes);
    } catch (...) {
        // Without this the depth would stay raised and the reset open. The old nodes are already
        // gone, so a rejected list leaves the tree empty.
        EndUpdate();
        throw;
    }
    EndUpdate();
    return made;
}

void TreeView::StartRebuild() {
    model_->BeginReset();
    rebuilding_ = true;
}

// Clearing the selection first moves the current node away, which accepts an open caption
// edit while its node still exists.
void TreeView::Clear() {
    selectionModel()->clear();
    // These pointers lead to nodes that are about to be destroyed.
    pendingExpansion_.clear();
    if (updateDepth_ > 0) {
        if (!rebuilding_)
            StartRebuild();
        model_->Clear();
        return;
    }
    model_->BeginReset();
    model_->Clear();
    model_->EndReset();
}

int TreeView::Count() const {
    return static_cast<int>(model_->Count());
}

std::vector<TreeNode> TreeView::Nodes() const {
    std::vector<TreeNode> nodes;
    nodes.reserve(model_->Count());
    // A stack instead of recursion, so depth is no limit. Siblings are pushed in reverse to pop in
    // order: with A (children a1, a2) and B, the stack goes from B, A to B, a2, a1, giving A, a1,
    // a2, B.
    std::vector<TreeNode> pending(model_->TopLevel().rbegin(), model_->TopLevel().rend());
    while (!pending.empty()) {
        TreeNode node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
    }
    return nodes;
}

int TreeView::TopLevelCount() const {
    return static_cast<int>(model_->TopLevel().size());
}

TreeNode TreeView::TopLevel(int row) const {
    return TreeModel::ItemOf(model_->index(row, 0, {}));
}

int TreeView::ChildCount(TreeNode node) {
    return node ? static_cast<int>(node->children.size()) : 0;
}

TreeNode TreeView::Child(TreeNode node, int row) {
    if (!node || row < 0 || row >= ChildCount(node))
        return nullptr;
    return node->children[static_cast<std::size_t>(row)];
}

TreeNode TreeView::Selected() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : TreeModel::ItemOf(selected.constFirst());
}

TreeNode TreeView::Current() const {
    return TreeModel::ItemOf(currentIndex());
}

void TreeView::SetCurrent(TreeNode node) {
    setCurrentIndex(model_->IndexOf(node));
}

bool TreeView::HasChildren(TreeNode node) const {
    return ChildCount(node) > 0;
}

bool TreeView::IsExpanded(TreeNode node) const {
    return node != nullptr && isExpanded(model_->IndexOf(node));
}

void TreeView::SetExpanded(TreeNode node, bool expanded) {
    // Also turns away nullptr, which counts as having no children.
    if (!HasChildren(node))
        return;
    setExpanded(model_->IndexOf(node), expanded);
}

QRect TreeView::NodeRect(TreeNode node) const {
    return node ? visualRect(model_->IndexOf(node)) : QRect();
}

void TreeView::ScrollTo(TreeNode node) {
    if (node)
        scrollTo(model_->IndexOf(node));
}

std::string TreeView::Text(TreeNode node) const {
    return node ? model_->Caption(*node) : std::string();
}

void TreeView::SetText(TreeNode node, const std::string& caption) {
    if (node)
        model_->SetCaptionOf(*node, caption);
}

std::int32_t TreeView::Data(TreeNode node) {
    return node ? node->data : 0;
}

TreeNode TreeView::Parent(TreeNode node) {
    return node ? node->parent : nullptr;
}

// Past this class's closeEditor, so that the closing editor is not reported.
void TreeView::CloseUnchanged(QWidget* editor) {
    QTreeView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // True only during the base call, in which the view releases the editor and so reaches
    // EditorClosed through the delegate.
    closingEditor_ = true;
    QTreeView::closeEditor(editor, hint);
    closingEditor_ = false;
}

void TreeView::EditorClosed(const QModelIndex& index, bool accepted) {
    openEditor_ = nullptr;
    // Editors also go when their node is removed; only a closed edit is reported.
    if (!closingEditor_)
        return;
    if (TreeNode node = TreeModel::ItemOf(index))
        OnEditingEnd(node, !accepted);
}

bool TreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return ShowElidedCaption(event);
    return QTreeView::viewportEvent(event);
}

bool TreeView::ShowElidedCaption(QEvent* event) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return true;
    }
    const QRect place = visualRect(index);
    // The part of the cell inside the viewport: a cell from 40 to 299 in a viewport 200 wide
    // leaves 160.
    const int room = std::min(place.right(), viewport()->width()) - place.left();
    const QString caption = index.data(Qt::DisplayRole).toString();
    // Space the style keeps around the text, plus 2 pixels. With a frame margin of 2 this is 6, so
    // in a room of 160 a text 156 wide gets a tooltip and one of 154 does not.
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2;
    if (fontMetrics().horizontalAdvance(StartCoveringWidth(caption, room)) + margin > room) {
        // No wider than the screen: a caption can be any length.
        const int widest = screen()->availableGeometry().width() - 2 * margin;
        const QString shown = ElidedToWidth(fontMetrics(), caption, widest);
        // QToolTip would render a caption that looks like markup as rich text, hence AsPlainText.
        // Passing the cell's rectangle hides the tip once the mouse leaves it.
        QToolTip::showText(help->globalPos(), AsPlainText(shown), viewport(), place);
    } else {
        QToolTip::hideText();
    }
    return true;
}

}  // namespace kt

namespace kt {

void TreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    // Drawn first, so that the style's expand arrows end up on top of the lines.
    DrawBranchLines(*painter, rect, index);
    QTreeView::drawBranches(painter, rect, index);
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
    // One past the last pixel, as QRect's right() is inclusive. Slots are walked from right to
    // left: with an indent of 20 and a rect from 0 to 59, the node's own line is at x = 50 and its
    // ancestors' at 30 and 10.
    int slotEnd = rect.right() + 1;
    const int middle = rect.center().y();
    int x = slotEnd - indent / 2;
    // The last sibling's line stops at the branch, forming a corner; others run on to the next
    // row.
    painter.drawLine(x, rect.top(), x, hasNextSibling(index) ? rect.bottom() : middle);
    painter.drawLine(x, middle, slotEnd - 1, middle);
    for (QModelIndex ancestor = index.parent();
         ancestor.isValid() && slotEnd - indent > rect.left(); ancestor = ancestor.parent()) {
        slotEnd -= indent;
        x = slotEnd - indent / 2;
        // An ancestor that is the last of its siblings leaves its slot blank, as nothing further
        // down connects to it.
        if (hasNextSibling(ancestor))
            painter.drawLine(x, rect.top(), x, rect.bottom());
    }
    painter.restore();
}

}  // namespace kt

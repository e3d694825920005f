#pragma once

#include <QAbstractItemDelegate>
#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "event.h"

namespace kt {

class TreeDelegate;

using TreeNode = QTreeWidgetItem*;

// A tree of nodes, each with a caption (a byte string, returned unchanged unless the user
// edited it) and a data value. Captions are edited in place (F2, or a click on the selected
// node); Enter or a focus change accepts, Esc abandons; line breaks typed or pasted become
// spaces.
class TreeView : public QTreeWidget {
public:
    explicit TreeView(QWidget* parent = nullptr);

    // Adds a node as the last child of parent, or as the last top-level node for nullptr.
    // With AutoExpand, a collapsed parent is then expanded, raising OnExpanded.
    TreeNode AddChild(TreeNode parent, const std::string& caption, std::int32_t data);
    void Clear();
    // A batch of additions for a large rebuild: between BeginUpdate and EndUpdate, a new
    // top-level node and the nodes added under it are built outside the tree, without any
    // notification, and EndUpdate puts them into it in one insertion. Until then they are not
    // among Count and Nodes, and auto-expansion of their parents waits for EndUpdate; a node
    // added under a node already in the tree goes in at once, as without a batch. Calls nest.
    void BeginUpdate();
    void EndUpdate();
    int Count() const;                    // all nodes
    std::vector<TreeNode> Nodes() const;  // all nodes in the tree's order (depth first)
    TreeNode Selected() const;
    bool HasChildren(TreeNode node) const;
    void SetExpanded(TreeNode node, bool expanded);  // only a node with children expands

    static std::string Text(TreeNode node);
    static std::int32_t Data(TreeNode node);
    static TreeNode Parent(TreeNode node);  // nullptr at the top level

    bool autoExpand = true;

    Event<> OnSelectionChanged;
    // After the caption editor closed: an accepted text is already the caption; cancel
    // tells that the edit was abandoned.
    Event<TreeNode, bool /*cancel*/> OnEditingEnd;
    Event<TreeNode> OnExpanded;
    Event<TreeNode> OnCollapsed;

    // Accepts and closes an open caption editor (raising OnEditingEnd); false when none was
    // open.
    bool CommitEdit();

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool viewportEvent(QEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

private:
    friend class TreeDelegate;

    static constexpr int kPendingHolderType = QTreeWidgetItem::UserType + 1;

    static TreeNode NewNode(const std::string& caption, std::int32_t data);
    void DiscardPending();
    void EditorOpened(QWidget* editor) { openEditor_ = editor; }
    void EditorClosed(const QModelIndex& index, bool accepted);
    bool ShowElidedCaption(QEvent* event);
    void DrawBranchLines(QPainter& painter, const QRect& rect, const QModelIndex& index) const;

    bool closingEditor_ = false;
    QWidget* openEditor_ = nullptr;
    int updateDepth_ = 0;
    // Holds the batch's top-level nodes in order. Added with addChild, each learns its row,
    // which spares the model a search of all top-level nodes for each later index of it.
    QTreeWidgetItem pendingTopLevel_{kPendingHolderType};
    std::vector<TreeNode> pendingExpansion_;  // parents outside the tree until EndUpdate
};

}  // namespace kt

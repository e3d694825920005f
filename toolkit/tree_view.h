#pragma once

#include <QAbstractItemDelegate>
#include <QTreeView>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/editor_commit.h"
#include "toolkit/event.h"
#include "toolkit/tree_model.h"

namespace kt {

class TreeDelegate;

using TreeNode = TreeItem*;

// A tree of nodes, each with a caption (a byte string, returned unchanged unless the user
// edited it) and a data value. Captions are edited in place, started by F2 only (a second
// click on the selected node does not start an edit); Enter or a focus change accepts, Esc
// abandons; line breaks typed or pasted become spaces. Nodes stay valid until the tree is
// cleared.
class TreeView : public EditorCommit<QTreeView> {
public:
    explicit TreeView(QWidget* parent = nullptr);

    // Adds a node as the last child of parent, or as the last top-level node for nullptr.
    // With AutoExpand, a collapsed parent is then expanded, raising OnExpanded.
    TreeNode AddChild(TreeNode parent, const std::string& caption, std::int32_t data);
    void Clear();
    // A batch of additions: between BeginUpdate and EndUpdate nodes are added without
    // OnExpanded, auto-expansion of their parents waiting for EndUpdate. A batch that starts
    // on an empty tree (or clears it) is a rebuild: the tree shows nothing until EndUpdate and
    // takes all the new nodes at once, without any model notification per node. Calls nest.
    void BeginUpdate();
    void EndUpdate();
    // The tree cleared and made of nodes (each parent before its children) in one model
    // reset, every node collapsed; returns the nodes in the list's order.
    std::vector<TreeNode> Rebuild(const std::vector<TreeModel::NewNode>& nodes);
    int Count() const;                    // all nodes
    std::vector<TreeNode> Nodes() const;  // all nodes in the tree's order (depth first)
    int TopLevelCount() const;
    TreeNode TopLevel(int row) const;  // nullptr outside 0 .. TopLevelCount() - 1
    static int ChildCount(TreeNode node);
    static TreeNode Child(TreeNode node, int row);  // nullptr outside the children
    TreeNode Selected() const;
    TreeNode Current() const;
    void SetCurrent(TreeNode node);  // selects it too, as a click would
    bool HasChildren(TreeNode node) const;
    bool IsExpanded(TreeNode node) const;
    void SetExpanded(TreeNode node, bool expanded);  // only a node with children expands
    QRect NodeRect(TreeNode node) const;             // in the viewport; empty when hidden
    void ScrollTo(TreeNode node);

    std::string Text(TreeNode node) const;
    void SetText(TreeNode node, const std::string& caption);
    static std::int32_t Data(TreeNode node);
    static TreeNode Parent(TreeNode node);  // nullptr at the top level

    bool autoExpand = true;

    Event<> OnSelectionChanged;
    // After the caption editor closed: an accepted text is already the caption; cancel
    // tells that the edit was abandoned.
    Event<TreeNode, bool /*cancel*/> OnEditingEnd;
    Event<TreeNode> OnExpanded;
    Event<TreeNode> OnCollapsed;

    // CommitEdit and CommitChangedEdit (toolkit/editor_commit.h) accept a caption editor,
    // raising OnEditingEnd.

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QWidget* OpenEditor() const override { return openEditor_; }
    void CloseUnchanged(QWidget* editor) override;
    bool viewportEvent(QEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

private:
    friend class TreeDelegate;

    void StartRebuild();
    void EditorOpened(QWidget* editor) { openEditor_ = editor; }
    void EditorClosed(const QModelIndex& index, bool accepted);
    bool ShowElidedCaption(QEvent* event);
    void DrawBranchLines(QPainter& painter, const QRect& rect, const QModelIndex& index) const;

    TreeModel* model_;
    bool closingEditor_ = false;
    QWidget* openEditor_ = nullptr;
    int updateDepth_ = 0;
    bool rebuilding_ = false;                 // inside the batch's model reset
    std::vector<TreeNode> pendingExpansion_;  // parents to expand at EndUpdate
};

}  // namespace kt

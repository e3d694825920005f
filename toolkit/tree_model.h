#pragma once

#include <QAbstractItemModel>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

// One node of a TreeView. Nodes live in blocks owned by the tree's model and stay where they
// are until the tree is cleared; their captions are ranges of one shared byte buffer.
struct TreeItem {
    TreeItem* parent = nullptr;  // nullptr at the top level
    std::vector<TreeItem*> children;
    std::uint32_t captionAt = 0;
    std::uint32_t captionSize = 0;
    std::int32_t data = 0;
    int row = 0;  // among the parent's children; nodes are only ever appended
};

// The model behind TreeView: a single column of editable captions. A large tree costs one
// allocation per block of nodes plus one list per parent, and captions become text only
// when the view asks for them (visible rows), which keeps a rebuild of many nodes cheap.
class TreeModel : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;
    ~TreeModel() override;

    // With announce, views learn of the new row at once; without, the caller is inside a
    // model reset (see BeginReset).
    TreeItem* Append(TreeItem* parent, std::string_view caption, std::int32_t data, bool announce);
    // A node of a whole tree added at once: its parent is an earlier node of the same list,
    // or -1 for the top level.
    struct NewNode {
        std::int32_t parent = -1;
        std::string_view caption;
        std::int32_t data = 0;
    };
    // Appends every node inside a reset, each parent's list of children allocated once at its
    // final size; returns the nodes in the list's order. A parent that does not come before
    // its child, or captions past the buffer's limit, throw before anything changes.
    std::vector<TreeItem*> AppendAll(const std::vector<NewNode>& nodes);
    void Clear();  // inside a reset
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

    std::size_t Count() const { return count_; }
    const std::vector<TreeItem*>& TopLevel() const { return topLevel_; }
    std::string Caption(const TreeItem& item) const;
    void SetCaptionOf(TreeItem& item, std::string_view caption);  // views learn of it at once
    QModelIndex IndexOf(const TreeItem* item) const;
    static TreeItem* ItemOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    bool hasChildren(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static constexpr std::size_t kBlockSize = 1024;

    TreeItem* NewItem();
    TreeItem* Place(TreeItem* parent, const TreeItem& staged);
    const std::vector<TreeItem*>& ChildrenOf(const QModelIndex& parent) const;
    void SetCaption(TreeItem& item, std::string_view caption);
    void ReserveCaptions(std::size_t more);

    std::vector<std::unique_ptr<TreeItem[]>> blocks_;
    std::size_t count_ = 0;
    std::vector<TreeItem*> topLevel_;
    std::string captions_;
};

}  // namespace kt

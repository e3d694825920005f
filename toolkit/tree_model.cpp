#include "toolkit/tree_model.h"

#include <QString>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "base/wipe_memory.h"
#include "toolkit/long_text.h"

namespace kt {
namespace {

// How many nodes ahead a rebuild asks for the caption it will copy.
constexpr std::size_t kCaptionsAhead = 16;

}  // namespace

// Blocks and the children lists in them are kept when the tree is cleared: a rebuild of a
// tree of the same size then allocates almost nothing.
TreeItem* TreeModel::NewItem() {
    const std::size_t block = count_ / kBlockSize;
    if (block == blocks_.size())
        blocks_.push_back(std::make_unique<TreeItem[]>(kBlockSize));
    return &blocks_[block][count_++ % kBlockSize];
}

TreeModel::~TreeModel() {
    kelvane::WipeString(captions_);
}

// Captions are appended to the shared buffer; a changed caption's old bytes are overwritten
// and stay there, unused, until the tree is cleared. A buffer that grows is copied by hand,
// so that the block it leaves is wiped before it is freed.
void TreeModel::ReserveCaptions(std::size_t more) {
    if (more > std::numeric_limits<std::uint32_t>::max() - captions_.size())
        throw std::length_error("Слишком длинные названия разделов");
    if (captions_.capacity() - captions_.size() >= more)
        return;
    std::string grown;
    grown.reserve(std::max(captions_.size() + more, 2 * captions_.capacity()));
    grown.append(captions_);
    kelvane::WipeString(captions_);
    captions_.swap(grown);
}

void TreeModel::SetCaption(TreeItem& item, std::string_view caption) {
    ReserveCaptions(caption.size());
    captions_.append(caption);
    item.captionAt = static_cast<std::uint32_t>(captions_.size() - caption.size());
    item.captionSize = static_cast<std::uint32_t>(caption.size());
}

// A new node as the last child of parent (of the top level for nullptr), with the caption
// and the data of staged.
TreeItem* TreeModel::Place(TreeItem* parent, const TreeItem& staged) {
    std::vector<TreeItem*>& siblings = parent ? parent->children : topLevel_;
    TreeItem* item = NewItem();
    item->parent = parent;
    item->captionAt = staged.captionAt;
    item->captionSize = staged.captionSize;
    item->data = staged.data;
    item->row = static_cast<int>(siblings.size());
    siblings.push_back(item);
    return item;
}

TreeItem* TreeModel::Append(TreeItem* parent, std::string_view caption, std::int32_t data,
                            bool announce) {
    TreeItem staged;
    SetCaption(staged, caption);  // the only step that can fail, before anything changes
    staged.data = data;
    const int row = static_cast<int>((parent ? parent->children : topLevel_).size());
    if (announce)
        beginInsertRows(IndexOf(parent), row, row);
    TreeItem* item = Place(parent, staged);
    if (announce)
        endInsertRows();
    return item;
}

std::vector<TreeItem*> TreeModel::AppendAll(const std::vector<NewNode>& nodes) {
    std::size_t captionBytes = 0;
    std::vector<std::uint32_t> childCounts(nodes.size(), 0);
    std::size_t topLevelCount = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NewNode& node = nodes[i];
        if (node.parent >= static_cast<std::int64_t>(i))
            throw std::invalid_argument("A node's parent must come before it");
        captionBytes += node.caption.size();
        if (node.parent < 0)
            ++topLevelCount;
        else
            ++childCounts[static_cast<std::size_t>(node.parent)];
    }
    ReserveCaptions(captionBytes);  // the only step that can fail for want of room

    std::vector<TreeItem*> items(nodes.size());
    topLevel_.reserve(topLevel_.size() + topLevelCount);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NewNode& node = nodes[i];
        // The captions lie wherever their texts were allocated: asked for a few nodes ahead,
        // they are in the cache by the time they are copied.
        if (i + kCaptionsAhead < nodes.size())
            __builtin_prefetch(nodes[i + kCaptionsAhead].caption.data());
        TreeItem staged;
        SetCaption(staged, node.caption);  // within the room reserved above
        staged.data = node.data;
        TreeItem* parent = node.parent < 0 ? nullptr : items[static_cast<std::size_t>(node.parent)];
        items[i] = Place(parent, staged);
        items[i]->children.reserve(childCounts[i]);
    }
    return items;
}

void TreeModel::Clear() {
    for (std::size_t i = 0; i < count_; ++i)
        blocks_[i / kBlockSize][i % kBlockSize].children.clear();
    count_ = 0;
    topLevel_.clear();
    kelvane::WipeString(captions_);
}

std::string TreeModel::Caption(const TreeItem& item) const {
    return captions_.substr(item.captionAt, item.captionSize);
}

QModelIndex TreeModel::IndexOf(const TreeItem* item) const {
    return item ? createIndex(item->row, 0, item) : QModelIndex();
}

TreeItem* TreeModel::ItemOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<TreeItem*>(index.internalPointer()) : nullptr;
}

const std::vector<TreeItem*>& TreeModel::ChildrenOf(const QModelIndex& parent) const {
    const TreeItem* item = ItemOf(parent);
    return item ? item->children : topLevel_;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    const std::vector<TreeItem*>& children = ChildrenOf(parent);
    if (column != 0 || row < 0 || static_cast<std::size_t>(row) >= children.size())
        return {};
    return createIndex(row, 0, children[static_cast<std::size_t>(row)]);
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    const TreeItem* item = ItemOf(child);
    return item ? IndexOf(item->parent) : QModelIndex();
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(ChildrenOf(parent).size());
}

int TreeModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

bool TreeModel::hasChildren(const QModelIndex& parent) const {
    return parent.column() <= 0 && !ChildrenOf(parent).empty();
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    const TreeItem* item = ItemOf(index);
    if (!item)
        return {};
    switch (role) {
        case Qt::DisplayRole:  // what the view draws or measures, of a caption of any length
            return StartCoveringWidth(
                std::string_view(captions_).substr(item->captionAt, item->captionSize),
                kWidestMeasuredText);
        case Qt::EditRole:
            return QString::fromUtf8(captions_.data() + item->captionAt,
                                     static_cast<qsizetype>(item->captionSize));
        case Qt::UserRole:
            return item->data;
        default:
            return {};
    }
}

// An edit that leaves the shown text as it was keeps the caption's bytes, even those that
// are not valid UTF-8; any other text is stored as UTF-8.
bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TreeItem* item = ItemOf(index);
    if (!item || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    if (text == data(index, Qt::EditRole).toString())
        return true;
    const QByteArray bytes = text.toUtf8();
    const TreeItem old = *item;
    SetCaption(*item, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    kelvane::WipeMemory(captions_.data() + old.captionAt, old.captionSize);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void TreeModel::SetCaptionOf(TreeItem& item, std::string_view caption) {
    SetCaption(item, caption);
    const QModelIndex index = IndexOf(&item);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

}  // namespace kt

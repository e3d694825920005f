// The section tree: one node per card, captions edited in place, expansion kept in the cards.
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "mainwindow/main_form.h"
#include "mainwindow/recovery_keeper.h"
#include "store/cards.h"
#include "toolkit/long_text.h"
#include "toolkit/message_box.h"
#include "toolkit/status_bar.h"

namespace {

const QString kDeleteSubsectionsFirst = QStringLiteral("Сначала удалите подразделы");
const QString kEmptyNameKept =
    QStringLiteral("Имя раздела не может быть пустым: оставлено прежнее");
// A section's name in the delete question is cut to this width (in pixels, with "…").
constexpr int kQuestionNameWidth = 320;

// The delete question names the section; Enter and Esc both answer No.
kt::ModalResult AskToDelete(QWidget* parent, const std::string& name) {
    kt::MessageBoxContent question =
        kt::ConfirmationQuestion(QStringLiteral("Вы уверены, что хотите удалить эту запись?"));
    question.informativeText = kt::ElidedToWidth(QFontMetrics(QApplication::font("QMessageBox")),
                                                 name, kQuestionNameWidth);
    return kt::MessageBox(parent, question);
}

// The tree makes its first node current, unselected, when it receives the focus; the
// arrow keys would then start from that node and skip it, and Home would do nothing.
class TreeKeys : public QObject {
public:
    explicit TreeKeys(kt::TreeView& tree) : QObject(&tree), tree_(tree) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &tree_ || event->type() != QEvent::KeyPress || tree_.Selected() ||
            tree_.TopLevelCount() == 0) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::NoModifier)
            return false;
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                tree_.SetCurrent(tree_.Current() ? tree_.Current() : tree_.TopLevel(0));
                return true;
            case Qt::Key_Home:
                tree_.SetCurrent(tree_.TopLevel(0));
                return true;
            case Qt::Key_End:
                tree_.SetCurrent(LastVisible());
                return true;
            default:
                return false;
        }
    }

private:
    kt::TreeNode LastVisible() const {
        kt::TreeNode node = tree_.TopLevel(tree_.TopLevelCount() - 1);
        while (tree_.IsExpanded(node) && tree_.HasChildren(node))
            node = kt::TreeView::Child(node, kt::TreeView::ChildCount(node) - 1);
        return node;
    }

    kt::TreeView& tree_;
};

// Ids come from the file as they stand: the first node with an id wins, and a card whose
// parent names no node yet gets no node. Ids are positions in a sound file; any other id
// goes to a map. Returns the nodes to make, in the cards' order; each names its parent by
// its place in the list.
std::vector<kt::TreeModel::NewNode> CardNodes(const Cards& karts) {
    constexpr std::int32_t kNone = -1;
    const std::size_t count = karts.size();
    std::vector<std::int32_t> nodeOfId(count, kNone);  // by id - 1
    std::unordered_map<std::int32_t, std::int32_t> nodeOfStrayId;
    const auto slotOf = [&](std::int32_t id) -> std::int32_t& {
        if (id >= 1 && static_cast<std::size_t>(id) <= count)
            return nodeOfId[static_cast<std::size_t>(id) - 1];
        return nodeOfStrayId.try_emplace(id, kNone).first->second;
    };
    std::vector<kt::TreeModel::NewNode> nodes;
    nodes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const tkart& card = karts[i];
        std::int32_t parentNode = kNone;
        if (i > 0 && card.parent != 0) {
            parentNode = slotOf(card.parent);
            if (parentNode == kNone)
                continue;
        }
        std::int32_t& slot = slotOf(card.id);
        if (slot == kNone)
            slot = static_cast<std::int32_t>(nodes.size());
        nodes.push_back({parentNode, card.name, card.id});
    }
    return nodes;
}

}  // namespace

tkart* TForm1::SelectedCard() {
    kt::TreeNode node = TreeView1->Selected();
    return node ? CardOfNode(node) : nullptr;
}

tkart* TForm1::CardOfNode(kt::TreeNode node) {
    return node ? kelvane::CardById(session.karts, kt::TreeView::Data(node)) : nullptr;
}

bool TForm1::NamedAsParent(std::int32_t id) const {
    for (const tkart& card : session.karts) {
        if (card.parent == id)
            return true;
    }
    return false;
}

void TForm1::FocusTree() {
    WatchTreeKeys();
    TreeView1->setFocus(Qt::OtherFocusReason);
}

void TForm1::WatchTreeKeys() {
    if (treeKeys_)
        return;
    treeKeys_ = new TreeKeys(*TreeView1);
    TreeView1->installEventFilter(treeKeys_);
}

void TForm1::BuildTree() {
    WatchTreeKeys();
    DetachTreeEvents();

    TreeView1->setUpdatesEnabled(false);
    const std::vector<kt::TreeNode> nodes = TreeView1->Rebuild(CardNodes(session.karts));
    // The rebuilt tree has every node collapsed, and only a node with children can expand:
    // only those whose cards say expanded need a call.
    for (kt::TreeNode node : nodes) {
        if (!TreeView1->HasChildren(node))
            continue;
        if (const tkart* card = CardOfNode(node); card && card->expanded)
            TreeView1->SetExpanded(node, true);
    }
    TreeView1->setUpdatesEnabled(true);
    AttachTreeEvents();
}

// The tree's four notifications; a rebuild runs without them.
void TForm1::AttachTreeEvents() {
    TreeView1->OnSelectionChanged.Attach([this] { TreeView1SelectionChanged(); });
    TreeView1->OnEditingEnd.Attach(
        [this](kt::TreeNode node, bool cancel) { TreeView1EditingEnd(node, cancel); });
    TreeView1->OnExpanded.Attach([this](kt::TreeNode node) { TreeView1Expanded(node); });
    TreeView1->OnCollapsed.Attach([this](kt::TreeNode node) { TreeView1Collapsed(node); });
}

void TForm1::DetachTreeEvents() {
    TreeView1->OnSelectionChanged.Detach();
    TreeView1->OnEditingEnd.Detach();
    TreeView1->OnExpanded.Detach();
    TreeView1->OnCollapsed.Detach();
}

// Add a section beside the selected one, at the end of its level.
void TForm1::ToolButton1Click() {
    AddSection(/*underSelected=*/false);
}

// Add a subsection under the selected section; the tree expands the section on its own.
void TForm1::ToolButton2Click() {
    AddSection(/*underSelected=*/true);
}

// The new section is scrolled into view and the selection stays. Without a selected card it
// goes to the end of the top level.
void TForm1::AddSection(bool underSelected) {
    kt::TreeNode selected = TreeView1->Selected();
    const tkart* card = CardOfNode(selected);
    std::int32_t parentId = 0;
    kt::TreeNode parentNode = nullptr;
    if (card) {
        parentId = underSelected ? card->id : card->parent;
        parentNode = underSelected ? selected : kt::TreeView::Parent(selected);
    }
    const std::int32_t id = kelvane::AppendCard(session.karts, parentId);
    const tkart& added = *kelvane::CardById(session.karts, id);
    TreeView1->ScrollTo(TreeView1->AddChild(parentNode, added.name, id));
    Recovery().CardChanged(id);
    MarkModified();
}

// Delete the selected section after a question, only when it has no subsections; the status
// bar says why one with subsections stays.
void TForm1::ToolButton8Click() {
    kt::TreeNode selected = TreeView1->Selected();
    if (!selected)
        return;
    if (TreeView1->HasChildren(selected)) {
        StatusBar1->ShowMessage(kDeleteSubsectionsFirst);
        return;
    }
    const tkart* card = CardOfNode(selected);
    if (!card)
        return;
    const std::int32_t id = kt::TreeView::Data(selected);
    // A card of a damaged file may name this one as parent without having a node under it;
    // removing it would hand those cards to the next card.
    if (NamedAsParent(id)) {
        StatusBar1->ShowMessage(kDeleteSubsectionsFirst);
        return;
    }
    if (AskToDelete(this, card->name) != kt::mrYes)
        return;

    // An edit still open in the card pane belongs to the card shown now, not to whatever
    // card takes its place.
    CommitGridEditor();
    CommitMemo();
    std::int32_t neighbourId = NeighbourId(selected);
    session.deletedItems.SectionDeleted(id, *card);
    kelvane::RemoveCard(session.karts, id);
    if (shownCardId_ == id) {
        shownCardId_ = 0;
    } else if (shownCardId_ > id) {
        --shownCardId_;
    }
    if (neighbourId > id)
        --neighbourId;
    BuildTree();
    Recovery().CardRemoved(id);
    SelectNodeOf(neighbourId);
    MarkModified();
}

// The section that takes a deleted one's place in the selection: the next one on its level,
// else the one before, else its parent; 0 when it was the only one.
std::int32_t TForm1::NeighbourId(kt::TreeNode node) const {
    kt::TreeNode parent = kt::TreeView::Parent(node);
    const auto sibling = [&](int row) {
        return parent ? kt::TreeView::Child(parent, row) : TreeView1->TopLevel(row);
    };
    const int row = node->row;
    if (kt::TreeNode next = sibling(row + 1))
        return kt::TreeView::Data(next);
    if (kt::TreeNode previous = sibling(row - 1))
        return kt::TreeView::Data(previous);
    return kt::TreeView::Data(parent);
}

// Selects the node of card id, shown as a click would show it; nothing for 0 or no node.
void TForm1::SelectNodeOf(std::int32_t id) {
    if (id == 0)
        return;
    for (kt::TreeNode node : TreeView1->Nodes()) {
        if (kt::TreeView::Data(node) == id) {
            TreeView1->SetCurrent(node);
            TreeView1->ScrollTo(node);
            return;
        }
    }
}

// The expansion flags change without marking the database modified; this makes the next
// exit save them.
void TForm1::ToolButton9Click() {
    MarkModified();
}

void TForm1::TreeView1Expanded(kt::TreeNode node) {
    if (tkart* card = CardOfNode(node)) {
        card->expanded = true;
        Recovery().CardChangedIfKept(card->id);
    }
}

void TForm1::TreeView1Collapsed(kt::TreeNode node) {
    if (tkart* card = CardOfNode(node)) {
        card->expanded = false;
        Recovery().CardChangedIfKept(card->id);
    }
}

// An abandoned edit copies the unchanged caption and still counts as a change. A section
// keeps its name when the new one is empty, as if the edit had been abandoned.
void TForm1::TreeView1EditingEnd(kt::TreeNode node, bool /*cancel*/) {
    tkart* card = CardOfNode(node);
    if (!card)
        return;
    if (TreeView1->Text(node).empty() && !card->name.empty()) {
        TreeView1->SetText(node, card->name);
        StatusBar1->ShowMessage(kEmptyNameKept);
    }
    card->name = TreeView1->Text(node);
    Recovery().CardChanged(card->id);
    MarkModified();
}

void TForm1::TreeView1SelectionChanged() {
    if (TreeView1->Selected())
        ShowCard();
}

void TForm1::CommitTreeEditor() {
    TreeView1->CommitChangedEdit();
}

#include "mainwindow/find_bar.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <string>

#include "store/cards.h"
#include "store/wipe.h"
#include "toolkit/single_line.h"
#include "toolkit/text_wipe.h"

namespace {

const QString kNotFound = QStringLiteral("Не найдено");

}  // namespace

FindBar::FindBar(QMainWindow& window, kt::TreeView& tree, const Cards& karts)
    : QToolBar(&window), tree_(tree), karts_(karts) {
    setObjectName(QStringLiteral("findBar"));
    setMovable(false);
    setFloatable(false);

    auto* row = new QWidget(this);
    findCaption = new QLabel(QStringLiteral("Найти:"), row);
    findText = new QLineEdit(row);
    kt::KeepSingleLine(*findText);
    findText->setAccessibleName(QStringLiteral("Найти"));
    findResult = new QLabel(row);
    // The message has its room from the start, so that the field does not move when it comes.
    findResult->setMinimumWidth(findResult->fontMetrics().horizontalAdvance(kNotFound));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(findCaption);
    layout->addWidget(findText, 1);
    layout->addWidget(findResult);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addWidget(row);

    findAction = new QAction(QStringLiteral("Найти…"), &window);
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    window.addAction(findAction);
    connect(findAction, &QAction::triggered, this, [this] { Open(); });

    // Only while the bar is shown, wherever the focus is in the window.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { FindNext(); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { FindPrevious(); });
    connect(findText, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(findText, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    findText->installEventFilter(this);

    // Nodes come and go only through the tree's model; the bar's list of them must follow.
    const QAbstractItemModel* model = tree_.model();
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { TreeChanged(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { TreeChanged(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { TreeChanged(); });

    window.addToolBarBreak(Qt::TopToolBarArea);
    window.addToolBar(Qt::TopToolBarArea, this);
    hide();
}

void FindBar::Open() {
    show();
    findResult->clear();
    Prepare();
    findText->setFocus(Qt::ShortcutFocusReason);
    findText->selectAll();
}

// The folded copy of the cards goes as soon as the bar does.
void FindBar::Close() {
    hide();
    {
        const QSignalBlocker quiet(findText);  // emptied, not edited: nothing to find
        kt::WipeLineEdit(*findText);
    }
    index_.Clear();
    nodes_.clear();
    treeStale_ = true;
    textsStale_ = true;
    findResult->clear();
    tree_.setFocus(Qt::OtherFocusReason);
}

void FindBar::TextChanged() {
    std::string text = kt::TextBytesOf(*findText);
    kelvane::WipeOnExit wipeText(text);
    if (text.empty()) {
        findResult->clear();
        return;
    }
    Prepare();
    ShowResult(index_.Next(text, 0));
}

void FindBar::FindNext() {
    FindAgain(/*forward=*/true);
}

void FindBar::FindPrevious() {
    FindAgain(/*forward=*/false);
}

// From the selected section on, or from the top (the bottom) of the tree when none is.
void FindBar::FindAgain(bool forward) {
    std::string text = kt::TextBytesOf(*findText);
    kelvane::WipeOnExit wipeText(text);
    if (!isVisible() || text.empty())
        return;
    Prepare();
    const std::optional<std::size_t> selected = SelectedPosition();
    if (forward) {
        ShowResult(index_.Next(text, selected ? *selected + 1 : 0));
    } else {
        ShowResult(index_.Previous(text, selected ? *selected : index_.Size()));
    }
}

void FindBar::CardsEdited() {
    textsStale_ = true;
    PrepareSoon();
}

void FindBar::TreeChanged() {
    treeStale_ = true;
    PrepareSoon();
}

// While the bar is shown, what changed is folded again as soon as the handler that changed
// it is done, so that the next key the user types finds the index ready.
void FindBar::PrepareSoon() {
    if (!isVisible())
        return;
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            Prepare();
    });
}

void FindBar::Prepare() {
    if (!treeStale_ && !textsStale_)
        return;
    if (treeStale_)
        nodes_ = tree_.Nodes();
    std::vector<const tkart*> cards;
    cards.reserve(nodes_.size());
    for (kt::TreeNode node : nodes_)
        cards.push_back(kelvane::CardById(karts_, kt::TreeView::Data(node)));
    if (treeStale_) {
        index_.Build(cards);
    } else {
        index_.Refresh(cards);
    }
    treeStale_ = false;
    textsStale_ = false;
}

std::optional<std::size_t> FindBar::SelectedPosition() const {
    const kt::TreeNode selected = tree_.Selected();
    for (std::size_t i = 0; selected != nullptr && i < nodes_.size(); ++i) {
        if (nodes_[i] == selected)
            return i;
    }
    return std::nullopt;
}

void FindBar::ShowResult(std::optional<std::size_t> position) {
    if (!position) {
        findResult->setText(kNotFound);
        return;
    }
    findResult->clear();
    Select(nodes_[*position]);
    if (showFound) {
        std::string text = kt::TextBytesOf(*findText);
        showFound(text);
        kelvane::Wipe(text);
    }
}

// Outermost first, as the user would open them.
void FindBar::Select(kt::TreeNode node) {
    std::vector<kt::TreeNode> collapsed;
    for (kt::TreeNode parent = kt::TreeView::Parent(node); parent != nullptr;
         parent = kt::TreeView::Parent(parent)) {
        if (!tree_.IsExpanded(parent))
            collapsed.push_back(parent);
    }
    for (auto parent = collapsed.rbegin(); parent != collapsed.rend(); ++parent)
        tree_.SetExpanded(*parent, true);
    tree_.SetCurrent(node);
    tree_.ScrollTo(node);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findText && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Close();
        return true;
    }
    return QToolBar::eventFilter(watched, event);
}

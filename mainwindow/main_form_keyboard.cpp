// Keyboard use of the main window: the order in which Tab visits the controls, the tool
// buttons reachable from the keyboard with their hints shown, and the keys of the panes'
// commands (in view mode Ctrl+C and Enter in the grid copy the current value; in the tree
// Insert adds a section and Del deletes one).
//
// Tab order: the tree, the tab bar of the page control, the grid or the notes (whichever page
// is in front), the buttons of the card tool bar, the buttons of the main tool bar, and round
// to the tree again; Shift+Tab goes the other way. In the grid the arrow keys move between
// cells and Tab leaves the grid (in a cell editor it goes on to the next cell, and out of
// the grid from the last one); in the notes Tab and Shift+Tab leave the memo too, and
// Ctrl+Tab / Ctrl+Shift+Tab switch between the two pages from anywhere inside them.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QObject>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "mainwindow/main_form.h"
#include "toolkit/guard.h"
#include "toolkit/memo.h"
#include "toolkit/tool_button.h"

namespace {

// Shows a tool button's hint below it when the keyboard brings the focus there, as hovering
// with the mouse does. A tool tip hides at the next key event, the release of that very Tab
// included, so the hint is shown again when the release reaches the window.
class HintOnKeyboardFocus : public QObject {
public:
    HintOnKeyboardFocus(QWidget& window, std::vector<kt::ToolButton*> buttons)
        : QObject(&window), buttons_(std::move(buttons)) {
        window.installEventFilter(this);
        for (kt::ToolButton* button : buttons_)
            button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                    ShowHint(*static_cast<kt::ToolButton*>(watched));
                break;
            }
            case QEvent::FocusOut:
                QToolTip::hideText();
                break;
            case QEvent::KeyRelease: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                kt::ToolButton* focused = FocusedButton();
                if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && focused != nullptr)
                    ShowHint(*focused);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    kt::ToolButton* FocusedButton() const {
        const auto found = std::find(buttons_.begin(), buttons_.end(), QApplication::focusWidget());
        return found != buttons_.end() ? *found : nullptr;
    }

    static void ShowHint(kt::ToolButton& button) {
        QToolTip::showText(button.mapToGlobal(QPoint(0, button.height())), button.ShownHint(),
                           &button);
    }

    std::vector<kt::ToolButton*> buttons_;
};

// Tab and Shift+Tab in a caption editor, and in a cell editor at the grid's last (or, going
// back, first) cell, accept the edit and move on to the next control, as everywhere else in
// the window, instead of opening the editor of the next node or going round to the first
// cell. Inside the grid they still go from cell to cell, for typing name, Tab, value.
// The view's own filter on its editors would act first, so this one is put in front of it
// when an editor receives the focus (after the view installed its own).
class TabLeavesEditor : public QObject {
public:
    // movesWithin(forward) tells whether Tab stays inside the view; none: it never does.
    TabLeavesEditor(QAbstractItemView& view, std::function<void()> commit,
                    std::function<bool(bool)> movesWithin = {})
        : QObject(&view),
          view_(view),
          commit_(std::move(commit)),
          movesWithin_(std::move(movesWithin)) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != nullptr && now->parentWidget() == view_.viewport())
                now->installEventFilter(this);
        });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        const bool forward =
            key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier);
        const bool plain = !key->modifiers().testFlag(Qt::ControlModifier);
        if (plain && movesWithin_ && movesWithin_(forward))
            return false;
        commit_();  // closes the editor; the focus is back on the view
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(&view_, &again);
        return true;
    }

private:
    QAbstractItemView& view_;
    std::function<void()> commit_;
    std::function<bool(bool)> movesWithin_;
};

// While no section is selected the grid has nothing to show and, entered, sends the focus
// back to the tree with a message; Tab and Shift+Tab pass over it instead, so that the tool
// bars stay in reach.
class TabPassesIdleGrid : public QObject {
public:
    TabPassesIdleGrid(QWidget& grid, std::function<bool()> idle)
        : QObject(&grid), grid_(grid), idle_(std::move(idle)) {
        grid.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::FocusIn || !idle_())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        QKeyEvent onward(QEvent::KeyPress, Qt::Key_Tab,
                         reason == Qt::TabFocusReason ? Qt::NoModifier : Qt::ShiftModifier);
        QCoreApplication::sendEvent(&grid_, &onward);
        return true;
    }

private:
    QWidget& grid_;
    std::function<bool()> idle_;
};

// Keys that run a command while the widget itself has the focus (not an editor inside it).
// They are taken before the window's shortcuts: the edit menu's Ctrl+C and Del act only in
// text editors and would otherwise swallow them.
class WidgetKeys : public QObject {
public:
    struct Command {
        std::function<bool(const QKeyEvent&)> matches;
        std::function<void()> run;
    };

    WidgetKeys(QWidget& widget, std::vector<Command> commands)
        : QObject(&widget), widget_(widget), commands_(std::move(commands)) {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        if (QApplication::focusWidget() != &widget_)
            return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        for (const Command& command : commands_) {
            if (!command.matches(key))
                continue;
            event->accept();
            if (event->type() == QEvent::KeyPress)
                kt::Guarded(command.run);
            return true;
        }
        return false;
    }

private:
    QWidget& widget_;
    std::vector<Command> commands_;
};

// Ctrl+Z where the focus is on no text editor: "Отменить удаление".
WidgetKeys::Command UndoKey(std::function<void()> undoDeletion) {
    return {[](const QKeyEvent& key) { return key.matches(QKeySequence::Undo); },
            std::move(undoDeletion)};
}

// Ctrl+G where no value editor takes it: the action is disabled there.
WidgetKeys::Command GeneratePasswordKey(std::function<void()> generate) {
    return {[](const QKeyEvent& key) {
                return key.key() == Qt::Key_G && key.modifiers() == Qt::ControlModifier;
            },
            std::move(generate)};
}

bool IsCtrlTab(const QKeyEvent& key, bool forward) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (forward)
        return key.key() == Qt::Key_Tab && modifiers == Qt::ControlModifier;
    return (key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab) &&
           modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
}

// A key that types a character, with no command modifier.
bool IsTyping(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    return modifiers == Qt::NoModifier && !key.text().isEmpty() && key.text().at(0).isPrint();
}

// The key alone, or on the keypad; Ctrl+Enter and the like are other commands.
bool Plain(const QKeyEvent& key, std::initializer_list<int> keys) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           std::find(keys.begin(), keys.end(), key.key()) != keys.end();
}

}  // namespace

void TForm1::SetUpKeyboard() {
    // Reached by Tab only: a click on a button still leaves the focus (and an open cell
    // editor) where it was.
    const std::vector<kt::ToolButton*> buttons = {ToolButton10, ToolButton5, ToolButton7,
                                                  ToolButton6,  ToolButton1, ToolButton2,
                                                  ToolButton8,  ToolButton9, ToolButton4};
    for (kt::ToolButton* button : buttons)
        button->setFocusPolicy(Qt::TabFocus);
    new HintOnKeyboardFocus(*this, buttons);

    // The page control hands the focus to its tab bar; as a stop of its own it would come
    // again after the last tool button, before the tree.
    PageControl1->setFocusPolicy(Qt::NoFocus);  // passes the policy on to the tab bar
    PageControl1->tabBar()->setFocusPolicy(Qt::TabFocus);

    SetUpGridKeys();
    new TabLeavesEditor(*TreeView1, [this] { TreeView1->CommitEdit(); });

    // With the tree focused, Insert adds a section and Del deletes the selected one, as the
    // first and the third button of the tool bar do; their tool tips name the keys.
    ToolButton1->SetKey(QKeySequence(Qt::Key_Insert));
    ToolButton8->SetKey(QKeySequence(Qt::Key_Delete));
    new WidgetKeys(*TreeView1, {{[](const QKeyEvent& key) { return Plain(key, {Qt::Key_Insert}); },
                                 [this] { ToolButton1Click(); }},
                                {[](const QKeyEvent& key) { return Plain(key, {Qt::Key_Delete}); },
                                 [this] { ToolButton8Click(); }},
                                UndoKey([this] { UndoDeletion(); }),
                                {[](const QKeyEvent& key) { return IsCtrlTab(key, true); },
                                 [this] { SwitchPage(true); }},
                                {[](const QKeyEvent& key) { return IsCtrlTab(key, false); },
                                 [this] { SwitchPage(false); }},
                                GeneratePasswordKey([this] { GeneratePasswordByKey(); })});
    // Ctrl+E switches the pencil from anywhere but a text editor, which keeps its own Ctrl+E.
    auto* pencil = new QAction(this);
    pencil->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(pencil, &QAction::triggered, this, [this] { kt::Guarded([this] { SwitchPencil(); }); });
    addAction(pencil);
    ToolButton5->SetKey(pencil->shortcut());
    // Outside a text editor Ctrl+Z takes back the last deletion; inside one it is the
    // editor's own undo (the edit menu's "Отменить").
    new WidgetKeys(*PageControl1->tabBar(), {UndoKey([this] { UndoDeletion(); })});

    std::vector<QWidget*> order = {TreeView1, PageControl1->tabBar(), StringGrid1, Memo1};
    order.insert(order.end(), buttons.begin(), buttons.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TForm1::SetUpGridKeys() {
    // Out of a cell editor Tab goes to the next cell; otherwise it leaves the grid, whose
    // cells the arrow keys reach.
    StringGrid1->setTabKeyNavigation(false);
    new TabPassesIdleGrid(*StringGrid1, [this] { return TreeView1->Selected() == nullptr; });
    new TabLeavesEditor(
        *StringGrid1, [this] { StringGrid1->CommitEdit(); },
        [this](bool forward) {
            const int row = StringGrid1->currentRow();
            const int col = StringGrid1->currentColumn();
            return forward
                       ? row < StringGrid1->rowCount() - 1 || col < StringGrid1->columnCount() - 1
                       : row > 0 || col > 0;
        });

    // In view mode Ctrl+C and Enter copy the current value, as a double click does; in a
    // cell editor Ctrl+C copies the editor's selected text.
    new WidgetKeys(*StringGrid1,
                   {{[this](const QKeyEvent& key) {
                         return InViewMode() && (key.matches(QKeySequence::Copy) ||
                                                 Plain(key, {Qt::Key_Return, Qt::Key_Enter}));
                     },
                     [this] { CopyCurrentValue(); }},
                    // Del deletes the current entry as "−" does, in either mode.
                    {[](const QKeyEvent& key) { return Plain(key, {Qt::Key_Delete}); },
                     [this] { ToolButton6Click(); }},
                    UndoKey([this] { UndoDeletion(); }),
                    GeneratePasswordKey([this] { GeneratePasswordByKey(); }),
                    // In view mode Space or F4 opens the attributes of the current entry, and
                    // anything typed is told to need the pencil.
                    {[this](const QKeyEvent& key) {
                         return InViewMode() && Plain(key, {Qt::Key_Space, Qt::Key_F4});
                     },
                     [this] { EditAttributesOfCurrentEntry(); }},
                    {[this](const QKeyEvent& key) { return InViewMode() && IsTyping(key); },
                     [this] { TellViewMode(); }}});
    ToolButton6->SetKey(QKeySequence(Qt::Key_Delete));
}

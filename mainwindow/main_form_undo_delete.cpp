// "&Отменить удаление" (Ctrl+Z while no text editor has the focus): the last deleted entry or
// section comes back where it was, with its flags and notes, as often as there are
// deletions of the run to take back. In a text editor (a cell or caption editor, the notes,
// the find field) Ctrl+Z stays that editor's own undo, "Отменить".
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <optional>

#include "mainwindow/main_form.h"
#include "mainwindow/recovery_keeper.h"
#include "store/deleted_items.h"
#include "toolkit/status_bar.h"

QAction* TForm1::CreateUndoDeleteAction() {
    undoDeleteAction = new QAction(QStringLiteral("&Отменить удаление"), this);
    // The menu shows the key, which the tree, the tab bar and the grid take themselves
    // (main_form_keyboard.cpp): as a shortcut of the window it would compete with the
    // editors' Ctrl+Z.
    undoDeleteAction->setShortcut(QKeySequence::Undo);
    undoDeleteAction->setShortcutContext(Qt::WidgetShortcut);
    connect(undoDeleteAction, &QAction::triggered, this, [this] { UndoDeletion(); });
    connect(MenuItem1, &QMenu::aboutToShow, undoDeleteAction,
            [this] { undoDeleteAction->setEnabled(!session.deletedItems.Empty()); });
    return undoDeleteAction;
}

void TForm1::UndoDeletion() {
    // An edit still open belongs to the card shown now, wherever the deleted item goes back.
    CommitGridEditor();
    CommitMemo();
    const std::optional<kelvane::DeletedItems::Restored> restored =
        session.deletedItems.RestoreLast(session.karts);
    if (!restored) {
        StatusBar1->ShowMessage(QStringLiteral("Нет удалённых записей и разделов"));
        return;
    }
    if (restored->row == 0) {
        if (shownCardId_ >= restored->cardId)
            ++shownCardId_;
        BuildTree();
        SelectNodeOf(restored->cardId);
        // Every later card moved up one id: the recovery file takes the cards anew.
        Recovery().Restart();
        Recovery().KeepAllCards();
        StatusBar1->ShowMessage(QStringLiteral("Раздел восстановлен"));
    } else {
        if (kt::TreeView::Data(TreeView1->Selected()) == restored->cardId) {
            ShowCard();
        } else {
            SelectNodeOf(restored->cardId);
        }
        StringGrid1->SetRow(restored->row);
        Recovery().CardChanged(restored->cardId);
        StatusBar1->ShowMessage(QStringLiteral("Запись восстановлена"));
    }
    MarkModified();
}

/*
 * Builds editing actions that serve whichever editor has the focus. Each action carries a pair of
 * functions, one for QLineEdit and one for QPlainTextEdit, and the focused widget's type picks
 * between them when the action is triggered. With the focus on another kind of widget, triggering
 * does nothing.
 */
#include "toolkit/edit_actions.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QWidget>

namespace kt {
namespace {

// Both pointers must be set, since they are called without a null test. Lambdas without captures
// convert to them.
struct EditorCommands {
    void (*lineEdit)(QLineEdit&);
    void (*memo)(QPlainTextEdit&);
};

void RunOnFocusedEditor(const EditorCommands& commands) {
    // May be null when no widget has the focus; qobject_cast passes null through, so neither
    // branch runs.
    QWidget* focused = QApplication::focusWidget();
    if (auto* lineEdit = qobject_cast<QLineEdit*>(focused)) {
        commands.lineEdit(*lineEdit);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(focused)) {
        commands.memo(*memo);
    }
}

QAction* MakeAction(QWidget* owner, const QString& caption, const QString& hint,
                    const QKeySequence& shortcut, EditorCommands commands) {
    auto* action = new QAction(caption, owner);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    // commands is captured by value because the parameter is gone by the time the action fires.
    QObject::connect(action, &QAction::triggered, owner,
                     [commands] { RunOnFocusedEditor(commands); });
    // Adding the action to the widget makes its shortcut work even without a menu or toolbar
    // showing it.
    owner->addAction(action);
    return action;
}

void DeleteSelection(QLineEdit& edit) {
    // Without a selection del() would remove the character after the cursor, so the test limits
    // this to selected text.
    if (!edit.isReadOnly() && edit.hasSelectedText())
        edit.del();
}

void DeleteSelection(QPlainTextEdit& memo) {
    // A text cursor edits the document directly, whatever the widget's read-only flag says, so the
    // flag is tested here.
    if (memo.isReadOnly())
        return;
    // textCursor() returns a copy; setting it back moves the visible cursor to where the text was
    // removed.
    QTextCursor cursor = memo.textCursor();
    cursor.removeSelectedText();
    memo.setTextCursor(cursor);
}

}  // namespace

EditActions::EditActions(QWidget* owner)
    : EditCut1(MakeAction(owner, QStringLiteral("Выре&зать"), QStringLiteral("Вырезать"),
                          QKeySequence(Qt::CTRL | Qt::Key_X),
                          {[](QLineEdit& e) { e.cut(); }, [](QPlainTextEdit& m) { m.cut(); }})),
      EditCopy1(MakeAction(owner, QStringLiteral("Копиров&ать"), QStringLiteral("Копировать"),
                           QKeySequence(Qt::CTRL | Qt::Key_C),
                           {[](QLineEdit& e) { e.copy(); }, [](QPlainTextEdit& m) { m.copy(); }})),
      EditPaste1(
          MakeAction(owner, QStringLiteral("&Вставить"), QStringLiteral("Вставить"),
                     QKeySequence(Qt::CTRL | Qt::Key_V),
                     {[](QLineEdit& e) { e.paste(); }, [](QPlainTextEdit& m) { m.paste(); }})),
      EditSelectAll1(MakeAction(
          owner, QStringLiteral("Вы&делить все..."), QStringLiteral("Выделить все"),
          QKeySequence(Qt::CTRL | Qt::Key_A),
          {[](QLineEdit& e) { e.selectAll(); }, [](QPlainTextEdit& m) { m.selectAll(); }})),
      EditUndo1(MakeAction(owner, QStringLiteral("Отменит&ь"), QStringLiteral("Отменить"),
                           QKeySequence(Qt::CTRL | Qt::Key_Z),
                           {[](QLineEdit& e) { e.undo(); }, [](QPlainTextEdit& m) { m.undo(); }})),
      EditDelete1(MakeAction(owner, QStringLiteral("&Удалить"), QStringLiteral("Удалить"),
                             QKeySequence(Qt::Key_Delete),
                             {[](QLineEdit& e) { DeleteSelection(e); },
                              [](QPlainTextEdit& m) { DeleteSelection(m); }})) {}

}  // namespace kt

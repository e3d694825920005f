// "Сгенерировать пароль" (Ctrl+G): in the editor of a value cell (edit mode), replaces the
// editor's text with a new password. The cell and the card change only when the edit is
// committed, as after typing; Ctrl+Z in the editor brings the old text back.
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <memory>
#include <string>

#include "mainwindow/main_form.h"
#include "store/password_generator.h"
#include "store/wipe.h"
#include "toolkit/tool_button.h"

QAction* TForm1::CreateGeneratePasswordAction() {
    generatePasswordAction = new QAction(QStringLiteral("Сгенерировать пароль"), this);
    generatePasswordAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    generatePasswordAction->setEnabled(false);
    addAction(generatePasswordAction);
    connect(generatePasswordAction, &QAction::triggered, this, [this] { GeneratePassword(); });
    const auto follow = [this] { generatePasswordAction->setEnabled(ValueEditor() != nullptr); };
    // The focus moves while the window's widgets are destroyed, after this window's own
    // part is gone: the watch ends with the window's members, before the widgets go.
    editorWatch_ = std::make_unique<QObject>();
    connect(qApp, &QApplication::focusChanged, editorWatch_.get(), follow);
    connect(MenuItem1, &QMenu::aboutToShow, generatePasswordAction, follow);
    return generatePasswordAction;
}

// The open editor of a value cell while it has the focus, in edit mode; nullptr otherwise.
QLineEdit* TForm1::ValueEditor() {
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (editor == nullptr || InViewMode() || !StringGrid1->Editing())
        return nullptr;
    const QModelIndex current = StringGrid1->currentIndex();
    if (current.column() != 1 || StringGrid1->indexWidget(current) != editor)
        return nullptr;
    return editor;
}

void TForm1::GeneratePassword() {
    QLineEdit* editor = ValueEditor();
    if (editor == nullptr)
        return;
    std::string password = kelvane::GeneratePassword();
    kelvane::WipeOnExit wipePassword(password);
    editor->selectAll();
    editor->insert(QString::fromLatin1(password.data(), static_cast<qsizetype>(password.size())));
}

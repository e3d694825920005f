/*
 * Builds the password fields and the button row that dialogs share, reports a refused field, and
 * wraps the off-thread runner for slow key work.
 */
#include "dialogs/password_fields.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "toolkit/message_box.h"
#include "toolkit/off_thread.h"

namespace password_fields {

QLineEdit* MakePasswordEdit(QWidget* parent, const QString& accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*".
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    edit->setAccessibleName(accessibleName);
    return edit;
}

QBoxLayout* ButtonRow(QPushButton* accept, QPushButton* cancel) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    return buttons;
}

void RefuseField(QWidget* dialog, QLineEdit& field, const QString& text) {
    kt::MessageBox(dialog, QStringLiteral("Ошибка"), text, kt::MsgIcon::kError,
                   kt::MsgButtons::kOk);
    // Selected, so that typing replaces the refused text.
    field.selectAll();
    field.setFocus(Qt::OtherFocusReason);
}

// The returned function keeps the bare pointer, so it must not be called once the dialog is gone.
kelvane::SlowWork OffThreadOf(QWidget* dialog) {
    return [dialog](const std::function<void()>& work) { kt::RunOffThread(dialog, work); };
}

}  // namespace password_fields

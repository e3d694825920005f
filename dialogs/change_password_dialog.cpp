/*
 * Checks the current password, turns a new one typed twice alike into a database key, and holds
 * that key for the caller. OkButtonClick runs its checks before making anything, and each refusal
 * returns with the dialog still open. Both the password check and the making of the key get the
 * same off-thread runner. newKey_ is filled before mrOK is set, is kept when the dialog closes,
 * and is wiped by the destructor.
 */
#include "dialogs/change_password_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "dialogs/password_fields.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/wipe.h"
#include "toolkit/guard.h"
#include "toolkit/single_line.h"
#include "toolkit/standard_button.h"

// current is kept by reference and read again on OK, so the caller's key must outlive the dialog.
ChangePasswordDialog::ChangePasswordDialog(QWidget* owner, const kelvane::DatabaseKey& current)
    : kt::Dialog(owner), current_(current) {
    setWindowTitle(QStringLiteral("Смена пароля"));
    CurrentEdit = password_fields::MakePasswordEdit(this, QStringLiteral("Текущий пароль"));
    NewEdit = password_fields::MakePasswordEdit(this, QStringLiteral("Новый пароль"));
    RepeatEdit = password_fields::MakePasswordEdit(this, QStringLiteral("Повторите новый пароль"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Текущий пароль:"), CurrentEdit);
    fields->addRow(QStringLiteral("&Новый пароль:"), NewEdit);
    fields->addRow(QStringLiteral("&Повторите новый:"), RepeatEdit);

    OkButton = kt::MakeStandardButton(this, kt::StdButton::kOk);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this,
            [this] { kt::Guarded([this] { OkButtonClick(); }); });
    CancelButton = kt::MakeStandardButton(this, kt::StdButton::kCancel);
    connect(CancelButton, &QPushButton::clicked, this, &ChangePasswordDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(password_fields::ButtonRow(OkButton, CancelButton));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(CurrentEdit, NewEdit);
    setTabOrder(NewEdit, RepeatEdit);
    setTabOrder(RepeatEdit, OkButton);
    setTabOrder(OkButton, CancelButton);
    CurrentEdit->setFocus();
}

ChangePasswordDialog::~ChangePasswordDialog() {
    if (newKey_)
        kelvane::Wipe(*newKey_);
}

void ChangePasswordDialog::done(int result) {
    CurrentEdit->clear();
    NewEdit->clear();
    RepeatEdit->clear();
    kt::Dialog::done(result);
}

// Enter goes from an empty field to it; each refusal selects the field to type again.
void ChangePasswordDialog::OkButtonClick() {
    // With only the current password typed, OK moves on to NewEdit here, before any password is
    // checked.
    for (QLineEdit* field : {CurrentEdit, NewEdit, RepeatEdit}) {
        if (field->text().isEmpty()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    const kelvane::SlowWork offThread = password_fields::OffThreadOf(this);
    std::string currentPassword = kt::TextBytesOf(*CurrentEdit);
    kelvane::WipeOnExit wipeCurrent(currentPassword);
    if (!kelvane::IsPasswordOf(current_, currentPassword, offThread)) {
        password_fields::RefuseField(this, *CurrentEdit,
                                     QStringLiteral("Текущий пароль введён неверно"));
        return;
    }
    // Emptying the repeat makes the next OK stop at it if only the new password was typed again.
    if (NewEdit->text() != RepeatEdit->text()) {
        RepeatEdit->clear();
        password_fields::RefuseField(
            this, *NewEdit,
            QStringLiteral(
                "Новые пароли не совпадают. Введите новый пароль и повторите его ещё раз."));
        return;
    }
    std::string newPassword = kt::TextBytesOf(*NewEdit);
    kelvane::WipeOnExit wipeNew(newPassword);
    kelvane::DatabaseKey key;
    std::string failure;
    // An exception must not escape on the worker thread, so its text comes back in failure and is
    // thrown again below. The lambda writes to locals, so it relies on the runner returning only
    // once the work has ended.
    offThread([&] {
        try {
            key = kelvane::MakeDatabaseKey(current_.format, newPassword, current_.modern.kdf);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    if (!failure.empty())
        throw kelvane::StoreError(failure);
    // The copy comes first: wiping before it would store an erased key.
    newKey_ = key;
    kelvane::Wipe(key);
    SetModalResult(kt::mrOK);
}

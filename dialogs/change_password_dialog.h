#pragma once

#include <optional>

#include "store/database_key.h"
#include "toolkit/dialog.h"

class QLineEdit;
class QPushButton;

// "Сменить пароль": the current password first, so that a passer-by at an unlocked window
// cannot take the database over, then the new one twice. Closes with mrOK once the new key
// is made, in the database's own format (a modern key keeps its parameters, with a new salt).
class ChangePasswordDialog : public kt::Dialog {
public:
    ChangePasswordDialog(QWidget* owner, const kelvane::DatabaseKey& current);
    ~ChangePasswordDialog() override;

    QLineEdit* CurrentEdit = nullptr;
    QLineEdit* NewEdit = nullptr;
    QLineEdit* RepeatEdit = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The key of the new password, after mrOK.
    const std::optional<kelvane::DatabaseKey>& NewKey() const { return newKey_; }

    void OkButtonClick();
    void done(int result) override;

private:
    const kelvane::DatabaseKey& current_;
    std::optional<kelvane::DatabaseKey> newKey_;
};

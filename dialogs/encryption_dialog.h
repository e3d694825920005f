#pragma once

#include <optional>

#include "store/database_key.h"
#include "toolkit/dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Шифрование": shows the database's format and converts it to the other one, classic to
// modern or, with a plain warning, back for a program that reads only the classic one. The
// database's password is asked for, as the modern key is made from it, and so that a
// passer-by at an unlocked window cannot weaken the file. Closes with mrOK once the new key
// is made; a modern key gets parameters tuned to this computer.
class EncryptionDialog : public kt::Dialog {
public:
    EncryptionDialog(QWidget* owner, const kelvane::DatabaseKey& current);
    ~EncryptionDialog() override;

    QLabel* FormatLabel = nullptr;  // the format now
    QLabel* AdviceLabel = nullptr;  // what converting does; the warning for the classic one
    QLineEdit* PasswordEdit = nullptr;
    QPushButton* ConvertButton = nullptr;  // "Преобразовать в современный" / "...в классический"
    QPushButton* CancelButton = nullptr;

    // The key in the other format, after mrOK.
    const std::optional<kelvane::DatabaseKey>& NewKey() const { return newKey_; }

    void ConvertButtonClick();
    void done(int result) override;

private:
    const kelvane::DatabaseKey& current_;
    std::optional<kelvane::DatabaseKey> newKey_;
};

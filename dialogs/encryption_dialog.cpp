/*
 * Makes the key that moves a database from its present format to the other one, after asking for
 * its password. The format of current_ picks the advice, the button's caption and the target.
 * ConvertButtonClick checks the password, makes the new key through the off-thread runner, stores
 * it in newKey_ and only then sets mrOK. The database file is not rewritten here: the caller takes
 * the key from NewKey() before the destructor wipes it.
 */
#include "dialogs/encryption_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "dialogs/password_fields.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/kdf_tuning.h"
#include "store/wipe.h"
#include "toolkit/guard.h"
#include "toolkit/single_line.h"
#include "toolkit/standard_button.h"

namespace {

bool IsModern(const kelvane::DatabaseKey& key) {
    return key.format == kelvane::DatabaseFormat::kModern;
}

// key is the present one, while the text is about the format that converting leads to: a modern
// key gets the warning about the classic format, a classic key the description of the modern one.
QString Advice(const kelvane::DatabaseKey& key) {
    if (IsModern(key))
        return QStringLiteral(
            "Внимание: классический формат почти не защищает. Скопированный файл читается за "
            "секунды без пароля. Выбирайте его, только если базу должна читать программа, "
            "которая не знает современного формата.");
    return QStringLiteral(
        "Современный формат: ключ Argon2id из пароля (около полсекунды на этом компьютере), "
        "шифр XChaCha20-Poly1305 с проверкой целостности. Базу тогда читает только эта "
        "программа. Резервные копии, сделанные раньше, остаются в старом формате.");
}

}  // namespace

EncryptionDialog::EncryptionDialog(QWidget* owner, const kelvane::DatabaseKey& current)
    : kt::Dialog(owner), current_(current) {
    setWindowTitle(QStringLiteral("Шифрование"));
    FormatLabel = new QLabel(QStringLiteral("Формат базы: %1")
                                 .arg(QString::fromUtf8(kelvane::FormatName(current.format))),
                             this);
    AdviceLabel = new QLabel(Advice(current), this);
    AdviceLabel->setWordWrap(true);
    // A wrapped label in a fixed-size layout gets the height of its width only when told.
    AdviceLabel->setFixedSize(320, AdviceLabel->heightForWidth(320));
    PasswordEdit = password_fields::MakePasswordEdit(this, QStringLiteral("Пароль базы"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Пароль базы:"), PasswordEdit);

    ConvertButton =
        new QPushButton(IsModern(current) ? QStringLiteral("Преобразовать в &классический")
                                          : QStringLiteral("Преобразовать в &современный"),
                        this);
    ConvertButton->setDefault(true);
    connect(ConvertButton, &QPushButton::clicked, this,
            [this] { kt::Guarded([this] { ConvertButtonClick(); }); });
    CancelButton = kt::MakeStandardButton(this, kt::StdButton::kCancel);
    connect(CancelButton, &QPushButton::clicked, this, &EncryptionDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FormatLabel);
    layout->addWidget(AdviceLabel);
    layout->addLayout(fields);
    layout->addLayout(password_fields::ButtonRow(ConvertButton, CancelButton));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(PasswordEdit, ConvertButton);
    setTabOrder(ConvertButton, CancelButton);
    PasswordEdit->setFocus();
}

EncryptionDialog::~EncryptionDialog() {
    if (newKey_)
        kelvane::Wipe(*newKey_);
}

// Clears only the typed password; newKey_ is kept, as the caller reads it after mrOK.
void EncryptionDialog::done(int result) {
    PasswordEdit->clear();
    kt::Dialog::done(result);
}

void EncryptionDialog::ConvertButtonClick() {
    // With nothing typed the click is ignored, without an error box or a key derivation.
    if (PasswordEdit->text().isEmpty())
        return;
    const kelvane::SlowWork offThread = password_fields::OffThreadOf(this);
    std::string password = kt::TextBytesOf(*PasswordEdit);
    kelvane::WipeOnExit wipePassword(password);
    // The new key is made from this same text, so without the check a mistyped password would
    // become the password of the converted database.
    if (!kelvane::IsPasswordOf(current_, password, offThread)) {
        password_fields::RefuseField(this, *PasswordEdit,
                                     QStringLiteral("Пароль базы введён неверно"));
        return;
    }
    const kelvane::DatabaseFormat target =
        IsModern(current_) ? kelvane::DatabaseFormat::kClassic : kelvane::DatabaseFormat::kModern;
    kelvane::DatabaseKey key;
    std::string failure;
    // The work catches its own exceptions, since one must not escape on the worker thread. The
    // text in failure is thrown again as StoreError below, before newKey_ and mrOK are set.
    offThread([&] {
        try {
            // Chosen inside the work, so that the time tuning takes is not spent on the GUI
            // thread. Going to classic passes default parameters instead.
            const kelvane::KdfParams kdf = target == kelvane::DatabaseFormat::kModern
                                               ? kelvane::TunedKdfParams()
                                               : kelvane::KdfParams{};
            key = kelvane::MakeDatabaseKey(target, password, kdf);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    if (!failure.empty())
        throw kelvane::StoreError(failure);
    newKey_ = key;
    kelvane::Wipe(key);
    SetModalResult(kt::mrOK);
}

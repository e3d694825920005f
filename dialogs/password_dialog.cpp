#include "dialogs/password_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <utility>

#include "store/cipher.h"
#include "store/database_file.h"
#include "store/paths.h"
#include "store/wipe.h"
#include "toolkit/guard.h"
#include "toolkit/message_box.h"
#include "toolkit/off_thread.h"
#include "toolkit/single_line.h"
#include "toolkit/standard_button.h"

PasswordResult::~PasswordResult() {
    kelvane::Wipe(dbKey);
    kelvane::Wipe(dbLines);
}

TForm2::TForm2(QWidget* owner, std::string dbPath) : kt::Dialog(owner), dbPath_(std::move(dbPath)) {
    setWindowTitle(QStringLiteral("Введите пароль"));
    SetClientSize(169, 78);

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(8, 8, 153, 23);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    BitBtn1 = kt::MakeStandardButton(this, kt::StdButton::kOk);
    BitBtn1->setGeometry(8, 40, 75, 30);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        repeatAsked_ = false;
        kt::Guarded([this] { BitBtn1Click(); });
        // Still open after a refused password or a read error: the text stays, selected
        // and with the focus, so that typing replaces it.
        if (isVisible() && !Edit1->text().isEmpty() && !repeatAsked_) {
            Edit1->selectAll();
            Edit1->setFocus(Qt::OtherFocusReason);
        }
    });

    BitBtn2 = kt::MakeStandardButton(this, kt::StdButton::kCancel);
    BitBtn2->setGeometry(88, 40, 75, 30);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm2::reject);

    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    if (!kelvane::FileExists(dbPath_))
        ShowRepeatField();
    Edit1->setFocus();
}

// The dialog grows by one field; it stays fixed-size, and Tab goes from field to field.
void TForm2::ShowRepeatField() {
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(8, 39, 153, 23);
    Edit2->setEchoMode(QLineEdit::Password);
    Edit2->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Edit2->setPlaceholderText(QStringLiteral("Повторите пароль"));
    Edit2->setAccessibleName(QStringLiteral("Повторите пароль"));
    Edit2->show();
    BitBtn1->move(8, 71);
    BitBtn2->move(88, 71);
    SetClientSize(169, 109);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, BitBtn1);
}

bool TForm2::RepeatMatches() {
    if (Edit2 == nullptr)
        ShowRepeatField();  // the file went away since the dialog opened
    if (Edit2->text().isEmpty()) {
        repeatAsked_ = true;
        Edit2->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (Edit2->text() == Edit1->text())
        return true;
    Edit2->clear();
    kt::MessageBox(this, QStringLiteral("Ошибка"),
                   QStringLiteral("Пароли не совпадают. Введите пароль и повторите его ещё раз."),
                   kt::MsgIcon::kError, kt::MsgButtons::kOk);
    return false;
}

TForm2::~TForm2() {
    Edit1->clear();
    if (Edit2 != nullptr)
        Edit2->clear();
}

void TForm2::done(int result) {
    // The typed password does not outlive the dialog's showing.
    Edit1->clear();
    if (Edit2 != nullptr)
        Edit2->clear();
    kt::Dialog::done(result);
}

void TForm2::BitBtn1Click() {
    if (Edit1->text().isEmpty())
        return;
    std::string password = kt::TextBytesOf(*Edit1);
    kelvane::WipeOnExit wipePassword(password);
    if (!kelvane::FileExists(dbPath_)) {
        // What a refused password deciphered before the file went is nobody's lines.
        kelvane::Wipe(result_.dbLines);
        if (!RepeatMatches())
            return;
        result_.dbKey = kelvane::DeriveKeys(password);
        result_.newDatabase = true;
        result_.dbIdentity = {};  // none there: one that appears by the exit is another's
        SetModalResult(kt::mrOK);
        return;
    }
    // A modern file's key takes about half a second: the dialog repaints meanwhile.
    const kelvane::SlowWork offThread = [this](const std::function<void()>& work) {
        kt::RunOffThread(this, work);
    };
    if (kelvane::OpenDatabase(dbPath_, password, result_.dbKey, result_.dbLines,
                              &result_.dbIdentity, offThread)) {
        SetModalResult(kt::mrOK);
        return;
    }
    ShowBadPasswordBox(this);
}

void ShowBadPasswordBox(QWidget* parent) {
    kt::MessageBox(parent, QStringLiteral("Ошибка"),
                   QStringLiteral("Неверный пароль или файл повреждён"), kt::MsgIcon::kError,
                   kt::MsgButtons::kOk);
}

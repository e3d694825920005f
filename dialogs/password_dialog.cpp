#include "dialogs/password_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <utility>

#include "store/cipher.h"
#include "store/database_file.h"
#include "store/paths.h"
#include "store/wipe.h"
#include "toolkit/caps_lock_watch.h"
#include "toolkit/guard.h"
#include "toolkit/message_box.h"
#include "toolkit/off_thread.h"
#include "toolkit/plain_text.h"
#include "toolkit/single_line.h"
#include "toolkit/standard_button.h"

namespace {

constexpr int kRowHeight = 17;
constexpr int kFieldsTop = 46;

QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// File-system paths split at "/" only.
QString FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return PathText(slash == std::string::npos ? path : path.substr(slash + 1));
}

QLabel* MakeRowLabel(QWidget* parent, int top) {
    auto* label = new QLabel(parent);
    label->setGeometry(8, top, 153, kRowHeight);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

PasswordResult::~PasswordResult() {
    kelvane::Wipe(dbKey);
    kelvane::Wipe(dbLines);
}

TForm2::TForm2(QWidget* owner, std::string dbPath) : kt::Dialog(owner), dbPath_(std::move(dbPath)) {
    setWindowTitle(QStringLiteral("Введите пароль"));
    const bool newDatabase = !kelvane::FileExists(dbPath_);

    PurposeLabel = MakeRowLabel(this, 8);
    PurposeLabel->setText(newDatabase ? QStringLiteral("Пароль новой базы:")
                                      : QStringLiteral("Пароль базы:"));
    FileNameLabel = MakeRowLabel(this, 8 + kRowHeight);
    FileNameLabel->setText(
        QFontMetrics(FileNameLabel->font())
            .elidedText(FileNameOf(dbPath_), Qt::ElideMiddle, FileNameLabel->width()));
    FileNameLabel->setToolTip(kt::AsPlainText(PathText(dbPath_)));

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(8, kFieldsTop, 153, 23);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Edit1->setAccessibleName(QStringLiteral("Пароль"));
    connect(Edit1, &QLineEdit::textEdited, this, [this] { Tell({}); });

    ShowPasswordBox = new QCheckBox(QStringLiteral("&Показать пароль"), this);
    ShowPasswordBox->setFocusPolicy(Qt::TabFocus);  // a click leaves the focus in the field
    connect(ShowPasswordBox, &QCheckBox::toggled, this, &TForm2::ShowPasswords);
    HintLabel = MakeRowLabel(this, 0);
    capsLock_ = new kt::CapsLockWatch(this, [this](bool) { ShowHint(); });
    capsLock_->Watch(Edit1);

    BitBtn1 = kt::MakeStandardButton(this, kt::StdButton::kOk);
    BitBtn1->resize(75, 30);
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
    BitBtn2->resize(75, 30);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm2::reject);

    // The toggle comes last, so that Tab goes from the password straight to OK.
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, ShowPasswordBox);
    PlaceRowsBelowFields(kFieldsTop + 23);
    if (newDatabase)
        ShowRepeatField();
    Edit1->setFocus();
}

// The toggle, the hint and the buttons, and the dialog's fixed size to hold them.
void TForm2::PlaceRowsBelowFields(int fieldsBottom) {
    ShowPasswordBox->setGeometry(8, fieldsBottom + 8, 153, 19);
    HintLabel->move(8, fieldsBottom + 29);
    const int buttonsTop = HintLabel->geometry().bottom() + 5;
    BitBtn1->move(8, buttonsTop);
    BitBtn2->move(88, buttonsTop);
    SetClientSize(169, buttonsTop + 30 + 8);
}

// The dialog grows by one field; it stays fixed-size, and Tab goes from field to field.
void TForm2::ShowRepeatField() {
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(8, kFieldsTop + 31, 153, 23);
    Edit2->setEchoMode(ShowPasswordBox->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
    Edit2->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Edit2->setPlaceholderText(QStringLiteral("Повторите пароль"));
    Edit2->setAccessibleName(QStringLiteral("Повторите пароль"));
    connect(Edit2, &QLineEdit::textEdited, this, [this] { Tell({}); });
    capsLock_->Watch(Edit2);
    Edit2->show();
    PlaceRowsBelowFields(Edit2->geometry().bottom() + 1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, BitBtn1);
}

void TForm2::ShowPasswords(bool shown) {
    const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
    Edit1->setEchoMode(mode);
    if (Edit2 != nullptr)
        Edit2->setEchoMode(mode);
}

// What the user must do before OK, shown until they type.
void TForm2::Tell(const QString& notice) {
    notice_ = notice;
    ShowHint();
}

// Caps Lock outweighs a notice: it is why a typed password fails.
void TForm2::ShowHint() {
    HintLabel->setText(capsLock_->On() ? QStringLiteral("Включён Caps Lock") : notice_);
}

bool TForm2::RepeatMatches() {
    if (Edit2 == nullptr)
        ShowRepeatField();  // the file went away since the dialog opened
    if (Edit2->text().isEmpty()) {
        repeatAsked_ = true;
        Tell(QStringLiteral("Повторите пароль"));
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
    if (Edit1->text().isEmpty()) {
        Tell(QStringLiteral("Введите пароль"));
        Edit1->setFocus(Qt::OtherFocusReason);
        return;
    }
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

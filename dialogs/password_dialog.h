#pragma once

#include <QString>
#include <string>

#include "store/database_key.h"
#include "store/file_identity.h"
#include "store/lines.h"
#include "toolkit/dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kt {
class CapsLockWatch;
}

// What the password dialog found out, for the run once it closed with mrOK: the key of the
// typed password in the file's format and the database read with it, or that there is none
// yet. The key and lines are wiped with it.
struct PasswordResult {
    kelvane::DatabaseKey dbKey;
    bool newDatabase = false;          // no file at the path: written with this key at exit
    Lines dbLines;                     // the database's lines without the two header lines
    kelvane::FileIdentity dbIdentity;  // of the bytes read; none for a new database

    PasswordResult() = default;
    PasswordResult(const PasswordResult&) = delete;
    PasswordResult& operator=(const PasswordResult&) = delete;
    ~PasswordResult();
};

// Asks for the database password. Closes with mrOK only when the password verified
// against the database file, or when there is no file yet (a new database) and the password
// was typed twice alike. It names its purpose and the file in the dialog itself (a window
// manager may cut the title short), warns of Caps Lock, and shows the password on request.
class TForm2 : public kt::Dialog {
public:
    // dbPath: the database file the password must open.
    TForm2(QWidget* owner, std::string dbPath);
    ~TForm2() override;

    QLabel* PurposeLabel = nullptr;   // what the password is for
    QLabel* FileNameLabel = nullptr;  // the database's file name; its full path in the tool tip
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;  // "Повторите пароль": only for a database not there yet
    QPushButton* BitBtn1 = nullptr;        // OK: default, no modal result of its own
    QPushButton* BitBtn2 = nullptr;        // Cancel: Esc, mrCancel
    QCheckBox* ShowPasswordBox = nullptr;  // "Показать пароль": both fields in the clear
    QLabel* HintLabel = nullptr;           // Caps Lock is on, or what is missing before OK

    void BitBtn1Click();

    PasswordResult& Result() { return result_; }

    // Empties Edit1 whenever the dialog closes.
    void done(int result) override;

private:
    void ShowRepeatField();
    void PlaceRowsBelowFields(int fieldsBottom);
    void ShowPasswords(bool shown);
    void Tell(const QString& notice);
    void ShowHint();
    // A new database's password: true when the second field repeats the first. Otherwise
    // the focus goes to the second field, or the user is told they differ and asked again.
    bool RepeatMatches();

    const std::string dbPath_;
    PasswordResult result_;
    bool repeatAsked_ = false;
    kt::CapsLockWatch* capsLock_ = nullptr;
    QString notice_;
};

// The error box of a password that does not open the database, and of a database whose
// lines do not parse: the user cannot tell the two apart.
void ShowBadPasswordBox(QWidget* parent);

#pragma once

#include "store/session.h"
#include "toolkit/dialog.h"

class QLineEdit;
class QPushButton;
class QWidget;

// Asks for the database password. Closes with mrOK only when the password verified
// against the database file, or when there is no file yet (a new database).
class TForm2 : public kt::Dialog {
public:
    TForm2(QWidget* owner, Session& session);
    ~TForm2() override;

    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK: default, no modal result of its own
    QPushButton* BitBtn2 = nullptr;  // Cancel: Esc, mrCancel

    void BitBtn1Click();

    // Empties Edit1 whenever the dialog closes.
    void done(int result) override;

private:
    Session& state_;
};

// The error box of a password that does not open the database, and of a database whose
// lines do not parse: the user cannot tell the two apart.
void ShowBadPasswordBox(QWidget* parent);

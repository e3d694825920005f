#pragma once

#include <QString>
#include <string>

#include "store/modern_format.h"

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// Pieces the dialogs that take a password share.
namespace password_fields {

// A password field: every character shown as "*", the text as UTF-8 bytes wiped after use.
QLineEdit* MakePasswordEdit(QWidget* parent, const QString& accessibleName);

// The dialog's buttons in a row at the right, the accepting one first.
QBoxLayout* ButtonRow(QPushButton* accept, QPushButton* cancel);

// The error box of these dialogs, then the field's text selected with the focus.
void RefuseField(QWidget* dialog, QLineEdit& field, const QString& text);

// Work run off the GUI thread, with dialog disabled and the busy cursor meanwhile.
kelvane::SlowWork OffThreadOf(QWidget* dialog);

}  // namespace password_fields

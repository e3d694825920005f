#pragma once

#include <QString>

class QLineEdit;

// Overwrites Qt's own buffers of a secret or of a text that may hold one before they are
// released, so that no UTF-16 copy lingers in freed heap blocks.
namespace kt {

// Zeroes the characters of the buffer text shares with every other QString holding it (the
// clipboard's data, a widget's text), without detaching.
void WipeSharedBuffer(const QString& text);

// Empties the line edit, its text overwritten first: the edit's own buffer in place, and the
// copy its layout keeps for display by texts of the same length that take that copy's place
// when it is released.
void WipeLineEdit(QLineEdit& edit);

}  // namespace kt

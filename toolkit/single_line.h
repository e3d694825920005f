#pragma once

#include <QString>
#include <string>

class QLineEdit;

namespace kt {

// Names and values are single lines in the database: each line break (CR LF, CR or LF)
// becomes one space.
QString ToSingleLine(const QString& text);

// Makes every edit of the line edit (typing, pasting, dropping) single-line.
void KeepSingleLine(QLineEdit& edit);

// The line edit's text as UTF-8 bytes, for a secret or a text that may hold one: the
// temporary conversion buffer is overwritten at once.
std::string TextBytesOf(const QLineEdit& edit);

// Lifts the line edit's limit of 32767 characters, which would cut a longer name or value
// taken into it.
void KeepWholeText(QLineEdit& edit);

}  // namespace kt

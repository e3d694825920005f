#pragma once

#include <QString>

class QLineEdit;

namespace kt {

// Names and values are single lines in the database: each line break (CR LF, CR or LF)
// becomes one space.
QString ToSingleLine(const QString& text);

// Makes every edit of the line edit (typing, pasting, dropping) single-line.
void KeepSingleLine(QLineEdit& edit);

}  // namespace kt

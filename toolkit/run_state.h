#pragma once

#include <QString>

namespace kt {

// Unattended: the program is ending on its own (SIGTERM, SIGINT, SIGHUP, the desktop session
// ending) and nobody is there to answer a box. Set once the end is requested; the program
// then asks nothing and reports on stderr.
bool Unattended();
void SetUnattended(bool unattended);

// Writes "Kelvane: text" as one line to stderr.
void ReportOnStderr(const QString& text);

}  // namespace kt

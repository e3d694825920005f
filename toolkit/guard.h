#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace kt {

// The standard error box: the application title as caption, the error's text, an error
// icon and one OK button. While unattended the text goes to stderr instead.
void ShowException(const std::exception& error);
void ShowUnknownException();

// Unattended: the program is ending on its own (SIGTERM, SIGINT, SIGHUP, the desktop session
// ending) and nobody is there to answer a box. Set once the end is requested; the program
// then asks nothing and reports on stderr.
bool Unattended();
void SetUnattended(bool unattended);

// Writes "Kelvane: text" as one line to stderr.
void ReportOnStderr(const QString& text);

// Runs f; whatever it throws is shown in the standard error box and the program goes on.
template <class F>
void Guarded(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowUnknownException();
    }
}

}  // namespace kt

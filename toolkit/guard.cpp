/*
 * Turns a caught exception into text and sends it through one function that picks stderr or a
 * modal box.
 */
#include "toolkit/guard.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include "toolkit/application.h"
#include "toolkit/message_box.h"
#include "toolkit/run_state.h"

namespace kt {
namespace {

QWidget* ErrorBoxOwner() {
    // A modal dialog blocks the other windows, so the box must belong to it when one is open. The
    // result is null when no window is active.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void ShowErrorText(const QString& text) {
    if (Unattended()) {
        ReportOnStderr(text);
        return;
    }
    // Showing the box must not throw out of the catch block that called it.
    try {
        MessageBox(ErrorBoxOwner(), QString::fromUtf8(kApplicationTitle), text, MsgIcon::kError,
                   MsgButtons::kOk);
    } catch (...) {
    }
}

}  // namespace

void ShowException(const std::exception& error) {
    ShowErrorText(QString::fromUtf8(error.what()));
}

void ShowUnknownException() {
    ShowErrorText(QStringLiteral("Неизвестная ошибка"));
}

}  // namespace kt

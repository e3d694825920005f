#include "toolkit/guard.h"

#include <QApplication>
#include <QString>
#include <QWidget>
#include <cstdio>

#include "toolkit/application.h"
#include "toolkit/message_box.h"

namespace kt {
namespace {

bool unattended = false;

QWidget* ErrorBoxOwner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void ShowErrorText(const QString& text) {
    if (unattended) {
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

bool Unattended() {
    return unattended;
}

void SetUnattended(bool on) {
    unattended = on;
}

void ReportOnStderr(const QString& text) {
    const QByteArray line =
        QStringLiteral("%1: %2\n").arg(QString::fromUtf8(kApplicationTitle), text).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

void ShowException(const std::exception& error) {
    ShowErrorText(QString::fromUtf8(error.what()));
}

void ShowUnknownException() {
    ShowErrorText(QStringLiteral("Неизвестная ошибка"));
}

}  // namespace kt

#include "toolkit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kt {

void SetClipboardSecretText(const std::string& text) {
    auto* mime = new QMimeData;
    mime->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace kt

/*
 * Puts secret text on the clipboard and later withdraws it, remembering the last data object so
 * that it can be recognised even where ownership is not reported.
 */
#include "toolkit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace kt {
namespace {

// The data the program put on the clipboard last; the clipboard deletes it when replaced.
QPointer<QMimeData>& LastCopy() {
    // QPointer turns null when the clipboard deletes the data, so the later comparison never meets
    // a dangling pointer.
    static QPointer<QMimeData> last;
    return last;
}

}  // namespace

void SetClipboardSecretText(const std::string& text) {
    auto* mime = new QMimeData;
    mime->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of mime here, so it is not deleted in this function.
    QGuiApplication::clipboard()->setMimeData(mime);
    LastCopy() = mime;
}

void GiveUpClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    const QMimeData* last = LastCopy();
    if (clipboard->ownsClipboard() ||
        (last != nullptr && clipboard->mimeData(QClipboard::Clipboard) == last)) {
        clipboard->clear(QClipboard::Clipboard);
    }
    if (clipboard->supportsSelection() && clipboard->ownsSelection())
        clipboard->clear(QClipboard::Selection);
}

}  // namespace kt

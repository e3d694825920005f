#include "toolkit/memo.h"

#include <QTextDocument>

#include "toolkit/byte_text.h"
#include "toolkit/focus_watch.h"

namespace kt {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    focusWatch_ = std::make_unique<FocusLeaveWatch>(*this, [this] { OnEditingDone(); });
}

Memo::~Memo() {
    focusWatch_.reset();
}

std::string Memo::Text() const {
    const QString shown = document()->toRawText();
    if (shown == setShown_)
        return setBytes_;
    QString text = shown;
    // The document separates paragraphs with U+2029 and keeps Shift+Enter breaks as U+2028.
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text.toUtf8().toStdString();
}

void Memo::SetText(const std::string& text) {
    setPlainText(ShownText(text));
    setBytes_ = text;
    setShown_ = document()->toRawText();
}

}  // namespace kt

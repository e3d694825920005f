/*
 * Escapes text that Qt would take for markup and returns other text unchanged.
 */
#include "toolkit/plain_text.h"

#include <QTextDocument>

namespace kt {

QString AsPlainText(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}

}  // namespace kt

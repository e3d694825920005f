#include "toolkit/text_wipe.h"

#include <QLineEdit>
#include <algorithm>

namespace kt {

void WipeSharedBuffer(const QString& text) {
    if (text.isEmpty())
        return;
    // Writing through constData() reaches the shared buffer itself, as a detach would not.
    volatile char16_t* chars = reinterpret_cast<char16_t*>(const_cast<QChar*>(text.constData()));
    std::fill(chars, chars + text.size(), u'\0');
}

void WipeLineEdit(QLineEdit& edit) {
    const qsizetype length = edit.text().size();
    WipeSharedBuffer(edit.text());
    // The allocator hands a block just released to the next request of its size: each filler
    // takes the place of the copy the one before released.
    const int kFillers = 3;
    for (int i = 0; i < kFillers; ++i)
        edit.setText(QString(length, QLatin1Char(' ')));
    edit.setText(QString());
}

}  // namespace kt

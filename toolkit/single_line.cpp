/*
 * Forces line edits to hold one line and reads their text out as UTF-8. A validator sees each
 * changed text before the edit takes it and, instead of rejecting line breaks, turns them into
 * spaces through ToSingleLine.
 */
#include "toolkit/single_line.h"

#include <QByteArray>
#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <limits>

#include "toolkit/wipe_text.h"

namespace kt {
namespace {

// A validator may rewrite the text of an edit before the line edit takes it, on every path
// that changes the text.
class SingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        if (input.contains(QLatin1Char('\r')) || input.contains(QLatin1Char('\n'))) {
            // Each side of the cursor is converted on its own, so the cursor keeps its place: "a",
            // CR, LF, "b" with pos 3 becomes "a b" with pos 2.
            const QString beforeCursor = ToSingleLine(input.left(pos));
            input = beforeCursor + ToSingleLine(input.mid(pos));
            pos = static_cast<int>(beforeCursor.size());
        }
        return Acceptable;
    }
};

}  // namespace

QString ToSingleLine(const QString& text) {
    QString line = text;
    // Pairs go first, or each CR LF would leave two spaces.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

void KeepSingleLine(QLineEdit& edit) {
    edit.setValidator(new SingleLineValidator(&edit));
}

void KeepWholeText(QLineEdit& edit) {
    edit.setMaxLength(std::numeric_limits<int>::max());
}

std::string TextBytesOf(const QLineEdit& edit) {
    QByteArray utf8 = edit.text().toUtf8();
    std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    WipeText(utf8);
    return bytes;
}

}  // namespace kt

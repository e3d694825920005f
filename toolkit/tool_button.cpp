#include "toolkit/tool_button.h"

#include <QHelpEvent>
#include <QToolTip>

#include "toolkit/image_list.h"

namespace kt {

ToolButton::ToolButton(QWidget* parent, const QString& hint, const ImageList& images,
                       int imageIndex, bool checkStyle)
    : QToolButton(parent) {
    setToolTip(hint);
    setIcon(images.Icon(imageIndex));
    setCheckable(checkStyle);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { OnClick(); });
}

QString ToolButton::ShownHint() const {
    // A hint may hold CR LF line breaks; the tool tip breaks at LF alone.
    QString shown = toolTip();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!key_.isEmpty()) {
        const qsizetype firstLineEnd = shown.indexOf(QLatin1Char('\n'));
        shown.insert(firstLineEnd < 0 ? shown.size() : firstLineEnd,
                     QStringLiteral(" (%1)").arg(key_.toString(QKeySequence::NativeText)));
    }
    return shown;
}

bool ToolButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ShownHint(), this);
        return true;
    }
    return QToolButton::event(event);
}

}  // namespace kt

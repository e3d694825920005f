#include "toolkit/tool_button.h"

#include <QHelpEvent>
#include <QToolTip>

#include "toolkit/image_list.h"

namespace kt {
namespace {

// A hint breaks its lines with CR LF; a tool tip breaks at LF alone, and an accessible name
// is read as one line.
QString HintWithBreaks(QString hint, const QString& lineBreak) {
    return hint.replace(QStringLiteral("\r\n"), lineBreak);
}

}  // namespace

ToolButton::ToolButton(QWidget* parent, const QString& hint, const ImageList& images,
                       int imageIndex, bool checkStyle)
    : QToolButton(parent) {
    setToolTip(hint);
    setAccessibleName(HintWithBreaks(hint, QStringLiteral(" ")));
    setIcon(images.Icon(imageIndex));
    setCheckable(checkStyle);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { OnClick(); });
}

QString ToolButton::ShownHint() const {
    QString shown = HintWithBreaks(toolTip(), QStringLiteral("\n"));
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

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

bool ToolButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !toolTip().isEmpty()) {
        // A hint may hold CR LF line breaks; the tool tip breaks at LF alone.
        QString shown = toolTip();
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shown, this);
        return true;
    }
    return QToolButton::event(event);
}

}  // namespace kt

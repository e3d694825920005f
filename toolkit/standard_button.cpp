/*
 * Builds OK and Cancel buttons from Qt's own captions and the style's icons. The caption is looked
 * up when the button is made, so a translator installed later does not change a button that
 * already exists.
 */
#include "toolkit/standard_button.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QStyle>

namespace kt {

QString StandardButtonText(StdButton kind) {
    // The translation context and source texts of Qt's own standard buttons.
    return kind == StdButton::kOk ? QCoreApplication::translate("QPlatformTheme", "OK")
                                  : QCoreApplication::translate("QPlatformTheme", "Cancel");
}

QPushButton* MakeStandardButton(QWidget* parent, StdButton kind) {
    auto* button = new QPushButton(StandardButtonText(kind), parent);
    const QStyle::StandardPixmap glyph =
        kind == StdButton::kOk ? QStyle::SP_DialogOkButton : QStyle::SP_DialogCancelButton;
    button->setIcon(button->style()->standardIcon(glyph, nullptr, button));
    return button;
}

}  // namespace kt

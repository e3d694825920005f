#include "toolkit/screen_centre.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace kt {

namespace {

QScreen* ScreenUnderPointer() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

QScreen* ScreenOfOwner(const QWidget* owner) {
    if (owner == nullptr)
        return ScreenUnderPointer();
    const QWidget* window = owner->window();
    // A window placed (shown, or given its saved geometry) knows its screen; a window with
    // only its default geometry would name whatever screen holds the origin.
    if (window->isVisible() || window->testAttribute(Qt::WA_Moved))
        return window->screen();
    return ScreenUnderPointer();
}

void CentreOnOwnersScreen(QWidget& window, const QWidget* owner) {
    QScreen* screen = ScreenOfOwner(owner);
    if (screen == nullptr)
        return;
    QRect placed(QPoint(0, 0), window.size());
    placed.moveCenter(screen->availableGeometry().center());
    window.move(placed.topLeft());
}

}  // namespace kt

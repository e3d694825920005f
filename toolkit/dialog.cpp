#include "toolkit/dialog.h"

#include <QEvent>
#include <QMetaObject>

#include "toolkit/screen_centre.h"

namespace kt {

Dialog::Dialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setModal(true);
    setSizeGripEnabled(false);
}

ModalResult Dialog::ShowModal() {
    QWidget* owner = parentWidget();
    if (owner != nullptr && owner->isVisible()) {
        const QPoint ownerCentre = owner->window()->frameGeometry().center();
        move(ownerCentre - QPoint(width() / 2, height() / 2));
    } else {
        // At start the owner is not shown yet: the middle of the screen it will be on.
        CentreOnOwnersScreen(*this, owner);
    }
    return static_cast<ModalResult>(exec());
}

void Dialog::SetClientSize(int width, int height) {
    // Minimum and maximum size alike: window managers then offer no resizing and no maximise.
    setFixedSize(width, height);
}

void Dialog::reject() {
    done(mrCancel);
}

// Some window managers (openbox, KWin) draw a minimise button on a modal dialog whatever its
// hints say. Over a shown owner that minimises the application, which comes back with the
// dialog as after the main window's own minimise button. A dialog whose owner is not shown
// (the password at start) would leave nothing of the program on the screen: it is shown again
// as soon as the window manager has minimised it.
void Dialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible())
        QMetaObject::invokeMethod(this, &Dialog::ShowAgainIfAlone, Qt::QueuedConnection);
}

void Dialog::ShowAgainIfAlone() {
    const QWidget* owner = parentWidget();
    if (!isVisible() || !isMinimized() || (owner != nullptr && owner->window()->isVisible()))
        return;
    showNormal();
    activateWindow();
}

}  // namespace kt

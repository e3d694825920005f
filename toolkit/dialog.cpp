#include "toolkit/dialog.h"

namespace kt {

Dialog::Dialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setModal(true);
    setSizeGripEnabled(false);
}

ModalResult Dialog::ShowModal() {
    if (QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible()) {
        const QPoint ownerCentre = owner->window()->frameGeometry().center();
        move(ownerCentre - QPoint(width() / 2, height() / 2));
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

}  // namespace kt

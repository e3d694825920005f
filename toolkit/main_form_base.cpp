#include "toolkit/main_form_base.h"

#include <QWindow>

namespace kt {

MainForm::MainForm(QWidget* parent) : QMainWindow(parent) {}

MainForm::~MainForm() {
    Destroy();
}

void MainForm::Destroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    OnDestroy();
}

void MainForm::setVisible(bool visible) {
    const bool showing = visible && !isVisible();
    QMainWindow::setVisible(visible);
    // Raised once the window is on screen, so a handler may close it again.
    if (showing && isVisible())
        OnShow();
}

void MainForm::SetStayOnTop(bool on) {
    // overrideWindowFlags keeps the widget's flags in step without recreating the window;
    // the live window gets the flag directly, so it does not hide.
    overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
}

bool MainForm::StayOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

}  // namespace kt

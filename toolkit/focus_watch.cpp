/*
 * Narrows the application-wide focusChanged signal to the moves that mean owner was left; each
 * test in FocusChanged drops one kind of move, and only what remains reaches onLeave.
 */
#include "toolkit/focus_watch.h"

#include <QApplication>
#include <QWidget>

namespace kt {

bool IsInside(const QWidget& owner, const QWidget* widget) {
    return widget != nullptr && (widget == &owner || owner.isAncestorOf(widget));
}

FocusLeaveWatch::FocusLeaveWatch(QWidget& owner, std::function<void()> onLeave)
    : owner_(owner), onLeave_(std::move(onLeave)) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
}

void FocusLeaveWatch::FocusChanged(QWidget* old, QWidget* now) {
    if (!IsInside(owner_, old) || IsInside(owner_, now))
        return;
    QWidget* window = owner_.window();
    if (!window->isVisible())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != window)
        return;
    // With no new focus widget there is no window to compare, so the owner's own window must still
    // be the active one.
    const bool sameActiveWindow =
        now == nullptr ? window->isActiveWindow() : now->window() == window;
    if (sameActiveWindow)
        onLeave_();
}

}  // namespace kt

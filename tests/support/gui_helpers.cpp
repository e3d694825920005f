/*
 * Lets GUI tests show a window and run the event loop by hand until a condition holds.
 */
#include "tests/support/gui_helpers.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>

namespace kt_test {

void ShowActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    static_cast<void>(QTest::qWaitForWindowActive(&window));
}

bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    // done() is asked before the deadline, so a condition that already holds succeeds without
    // processing events.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QLineEdit* FocusedLineEdit() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

}  // namespace kt_test

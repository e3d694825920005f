/*
 * Runs a modal dialog under a test's script and types text into widgets. RunModal queues the
 * script before ShowModal blocks, so that it runs inside the dialog's own event loop.
 */
#include "tests/dialogs/dialog_driver.h"

#include <QTest>
#include <QTimer>

#include "toolkit/dialog.h"

namespace dialogs_test {

kt::ModalResult RunModal(kt::Dialog& dialog, const std::function<void()>& user) {
    bool ran = false;
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        static_cast<void>(QTest::qWaitForWindowActive(&dialog));
        user();
        if (dialog.isVisible())
            dialog.done(kt::mrNone);  // a script that forgot to close
    });
    const kt::ModalResult result = dialog.ShowModal();
    // A dialog that ended before the script began gives mrNone.
    return ran ? result : kt::mrNone;
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), {});
    }
}

}  // namespace dialogs_test

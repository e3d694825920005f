#include "toolkit/off_thread.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <thread>

namespace kt {

void RunOffThread(QWidget* busy, const std::function<void()>& work) {
    QPointer<QWidget> guarded(busy);
    const bool wasEnabled = busy != nullptr && busy->isEnabled();
    if (busy != nullptr)
        busy->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QEventLoop loop;
    // The quit is queued to this thread, so it arrives inside exec() even when work ends
    // before exec() starts.
    std::thread worker([&loop, &work] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    if (guarded && wasEnabled)
        guarded->setEnabled(true);
}

}  // namespace kt

/*
 * Measures idleness with a single-shot timer that an application-wide event filter starts afresh
 * on user input. SetInterval and Resume go through Restart, which starts the timer only when not
 * paused and the interval is positive. The application object must exist before an IdleWatch is
 * constructed.
 */
#include "toolkit/idle_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

#include "toolkit/guard.h"

namespace kt {
namespace {

bool IsUserInput(const QEvent& event) {
    // Events the program posts or sends itself are not spontaneous and must not put off the idle
    // moment.
    if (!event.spontaneous())
        return false;
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            return true;
        default:
            return false;
    }
}

}  // namespace

IdleWatch::IdleWatch(std::function<void()> onIdle, QObject* parent)
    : QObject(parent), onIdle_(std::move(onIdle)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Guarded(onIdle_); });
    QCoreApplication::instance()->installEventFilter(this);
}

IdleWatch::~IdleWatch() {
    // The instance is null once the application object is gone.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void IdleWatch::SetInterval(std::chrono::milliseconds interval) {
    interval_ = interval;
    Restart();
}

void IdleWatch::Pause() {
    paused_ = true;
    timer_.stop();
}

void IdleWatch::Resume() {
    paused_ = false;
    Restart();
}

void IdleWatch::Restart() {
    if (paused_ || interval_.count() <= 0) {
        timer_.stop();
        return;
    }
    timer_.start(interval_);
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event) {
    // A stopped timer stays stopped: input must not end a pause or rearm the watch after onIdle
    // has run.
    if (timer_.isActive() && IsUserInput(*event))
        timer_.start(interval_);
    return QObject::eventFilter(watched, event);
}

}  // namespace kt

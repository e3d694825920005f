/*
 * Turns D-Bus signals from screen savers and logind into calls of one callback that names the
 * cause. Construction subscribes to the screen savers at once, while the logind signals wait for
 * the asynchronous GetSession reply, which brings the object path they are bound to. The sources
 * are independent, so one locking of the desktop can call the callback more than once.
 */
#include "toolkit/desktop_lock_watch.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <utility>

#include "toolkit/guard.h"

namespace kt {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// The screen savers' own interfaces; a signal of either from any sender and any path locks
// (KDE and others use /ScreenSaver, GNOME /org/gnome/ScreenSaver).
constexpr const char* kScreenSavers[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

}  // namespace

DesktopLockWatch::DesktopLockWatch(std::function<void(DesktopLock)> onLock,
                                   QDBusConnection sessionBus, QDBusConnection systemBus,
                                   QObject* parent)
    : QObject(parent),
      onLock_(std::move(onLock)),
      sessionBus_(std::move(sessionBus)),
      systemBus_(std::move(systemBus)) {
    WatchScreenSaver();
    FindSession();
}

DesktopLockWatch::DesktopLockWatch(std::function<void(DesktopLock)> onLock, QObject* parent)
    : DesktopLockWatch(std::move(onLock), QDBusConnection::sessionBus(),
                       QDBusConnection::systemBus(), parent) {}

DesktopLockWatch::~DesktopLockWatch() = default;

void DesktopLockWatch::WatchScreenSaver() {
    if (!sessionBus_.isConnected())
        return;
    for (const char* screenSaver : kScreenSavers) {
        // The slot is named by a SLOT string, so its signature is matched only at run time;
        // renaming the slot or changing its parameters must be repeated here.
        sessionBus_.connect(QString(), QString(), QString::fromLatin1(screenSaver),
                            QStringLiteral("ActiveChanged"), this,
                            SLOT(ScreenSaverActiveChanged(bool)));
    }
}

// Asked without waiting: the start does not wait for the system bus.
void DesktopLockWatch::FindSession() {
    if (!systemBus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kLogind), QString::fromLatin1(kLogindPath),
        QString::fromLatin1(kLogindManager), QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    // The watcher is a child of this object, which is also the context of the connection: if the
    // object is destroyed before the reply, the lambda does not run.
    auto* watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                // deleteLater, because the watcher is still emitting finished; reply shares the
                // call's result and stays usable.
                finished->deleteLater();
                // An error reply leaves the path empty and the logind signals unwatched, while the
                // screen savers still work.
                if (reply.isValid())
                    WatchSession(reply.value().path());
            });
}

void DesktopLockWatch::WatchSession(const QString& path) {
    sessionPath_ = path;
    // Binding to the session's path keeps out the Lock signals of other sessions.
    systemBus_.connect(QString::fromLatin1(kLogind), path, QString::fromLatin1(kLogindSession),
                       QStringLiteral("Lock"), this, SLOT(SessionLock()));
    // PropertiesChanged belongs to the standard properties interface and names the changed
    // interface in its first argument, which is why the slot filters on it.
    systemBus_.connect(QString::fromLatin1(kLogind), path, QString::fromLatin1(kProperties),
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(SessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

// A saver going off (false) is ignored: the callback is told of locking, not of unlocking.
void DesktopLockWatch::ScreenSaverActiveChanged(bool active) {
    if (active)
        Guarded([this] { onLock_(DesktopLock::kScreenLocked); });
}

void DesktopLockWatch::SessionLock() {
    Guarded([this] { onLock_(DesktopLock::kSessionLocked); });
}

// logind tells a change of Active with its new value, or only that it changed.
void DesktopLockWatch::SessionPropertiesChanged(const QString& interface,
                                                const QVariantMap& changed,
                                                const QStringList& invalidated) {
    if (interface != QLatin1String(kLogindSession))
        return;
    // With Active=false in changed the callback gets kUserSwitched, with Active=true nothing
    // happens, and without Active the invalidated names decide.
    if (const auto active = changed.constFind(QStringLiteral("Active")); active != changed.cend()) {
        if (!active->toBool())
            Guarded([this] { onLock_(DesktopLock::kUserSwitched); });
        return;
    }
    if (invalidated.contains(QStringLiteral("Active")))
        AskWhetherActive();
}

// Reached only from the slot that WatchSession connects, so sessionPath_ is already set.
void DesktopLockWatch::AskWhetherActive() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kLogind), sessionPath_,
                                       QString::fromLatin1(kProperties), QStringLiteral("Get"));
    call << QString::fromLatin1(kLogindSession) << QStringLiteral("Active");
    auto* watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                finished->deleteLater();
                // Validity is tested first: a failed reply would yield an empty variant, whose
                // toBool() is false and would pass for a user switch.
                if (reply.isValid() && !reply.value().variant().toBool())
                    Guarded([this] { onLock_(DesktopLock::kUserSwitched); });
            });
}

}  // namespace kt

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace kt {

// What the desktop did that leaves the program unattended.
enum class DesktopLock {
    kScreenLocked,   // the screen saver came on (org.freedesktop or org.gnome ScreenSaver)
    kSessionLocked,  // logind asked the session to lock
    kUserSwitched,   // logind's session stopped being the active one
};

// Watches the session bus for the screen saver's ActiveChanged(true), and the system bus for
// logind's Lock signal and for the session's Active property turning false, on the session
// the program runs in (logind's "auto" session). A bus that is not there is not watched.
class DesktopLockWatch : public QObject {
    Q_OBJECT

public:
    DesktopLockWatch(std::function<void(DesktopLock)> onLock, QDBusConnection sessionBus,
                     QDBusConnection systemBus, QObject* parent = nullptr);
    // On the buses the environment names.
    explicit DesktopLockWatch(std::function<void(DesktopLock)> onLock, QObject* parent = nullptr);
    ~DesktopLockWatch() override;

    // logind's object path of the program's session; empty until logind told it, or when it
    // cannot.
    const QString& SessionPath() const { return sessionPath_; }

private slots:
    void ScreenSaverActiveChanged(bool active);
    void SessionLock();
    void SessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void WatchScreenSaver();
    void FindSession();
    void WatchSession(const QString& path);
    void AskWhetherActive();

    std::function<void(DesktopLock)> onLock_;
    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
    QString sessionPath_;
};

}  // namespace kt

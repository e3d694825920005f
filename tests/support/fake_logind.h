#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

// Plays logind on a test's bus: owns org.freedesktop.login1 and answers GetSession with one
// session's path. Its connection emits the session's signals, so that they come from logind.
class FakeLogind : public QDBusVirtualObject {
public:
    FakeLogind(QDBusConnection connection, QString sessionPath);
    ~FakeLogind() override;

    bool Registered() const { return registered_; }
    const QString& SessionPath() const { return sessionPath_; }
    int SessionsAsked() const { return sessionsAsked_; }
    bool active = true;  // the session's Active property, as Get answers it

    bool EmitLock();
    // PropertiesChanged with Active's new value (told), or only its name (invalidated).
    bool EmitActiveChanged(bool told);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection connection_;
    QString sessionPath_;
    bool registered_ = false;
    int sessionsAsked_ = 0;
};

/*
 * Plays the login service on a given bus connection so that session code can be tested without the
 * real one. It takes the service's name and answers calls for the whole object tree from a single
 * handler: first the session's path, then its active state. The Emit methods send the signals a
 * session would send.
 */
#include "tests/support/fake_logind.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>
#include <utility>

namespace {

const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

}  // namespace

FakeLogind::FakeLogind(QDBusConnection connection, QString sessionPath)
    : connection_(std::move(connection)), sessionPath_(std::move(sessionPath)) {
    // True only if both steps succeed; the object is not registered when the name is already
    // taken. SubPath brings calls for objects below this path to handleMessage too.
    registered_ = connection_.registerService(QStringLiteral("org.freedesktop.login1")) &&
                  connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this,
                                                    QDBusConnection::SubPath);
}

FakeLogind::~FakeLogind() {
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/login1"),
                                 QDBusConnection::UnregisterTree);
    connection_.unregisterService(QStringLiteral("org.freedesktop.login1"));
}

QString FakeLogind::introspect(const QString&) const {
    return {};
}

bool FakeLogind::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.member() == QLatin1String("GetSession")) {
        ++sessionsAsked_;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath_))));
        return true;
    }
    // The property asked for is not looked at: the answer is the current value of active, wrapped
    // in a variant as Properties.Get requires.
    if (message.member() == QLatin1String("Get") && message.path() == sessionPath_) {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(active))));
        return true;
    }
    // False leaves the call unhandled.
    return false;
}

bool FakeLogind::EmitLock() {
    return connection_.send(
        QDBusMessage::createSignal(sessionPath_, kSessionInterface, QStringLiteral("Lock")));
}

bool FakeLogind::EmitActiveChanged(bool told) {
    QDBusMessage signal =
        QDBusMessage::createSignal(sessionPath_, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    QVariantMap changed;
    QStringList invalidated;
    // When told, the signal carries the new value; otherwise it only names the property as
    // invalidated, and a listener has to ask with Get.
    if (told) {
        changed.insert(QStringLiteral("Active"), active);
    } else {
        invalidated << QStringLiteral("Active");
    }
    signal << kSessionInterface << changed << invalidated;
    return connection_.send(signal);
}

/*
 * Runs a dbus-daemon as a child process, reads the address it prints and opens a named Qt
 * connection to it. A daemon that does not start leaves address_ empty instead of throwing, which
 * Started reports. The destructor drops the connections before it ends the daemon.
 */
#include "tests/support/private_bus.h"

#include <QDBusMessage>
#include <QStringList>

namespace {

// Qt keeps a connection by its name until it is disconnected: each daemon's get names of
// their own, or a later test would be handed an earlier daemon's.
QString UniqueName(const QString& name) {
    // Shared by all buses and connections of the process: asking for "bus" twice gives bus-1 and
    // bus-2.
    static int made = 0;
    return QStringLiteral("%1-%2").arg(name).arg(++made);
}

}  // namespace

PrivateBus::PrivateBus(const QString& name) : name_(UniqueName(name)) {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000))
        return;
    QByteArray line;
    // The address may arrive in pieces, so output is gathered up to the newline; 10 seconds
    // without output end the wait.
    while (!line.contains('\n') && daemon_.waitForReadyRead(10000))
        line += daemon_.readAllStandardOutput();
    address_ = QString::fromUtf8(line).trimmed();
    if (!address_.isEmpty())
        QDBusConnection::connectToBus(address_, name_);
}

PrivateBus::~PrivateBus() {
    for (const QString& name : others_)
        QDBusConnection::disconnectFromBus(name);
    QDBusConnection::disconnectFromBus(name_);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateBus::Connection() const {
    return QDBusConnection(name_);
}

QDBusConnection PrivateBus::Connect(const QString& name) {
    // The unique name is kept because the destructor disconnects by name.
    others_ << UniqueName(name);
    return QDBusConnection::connectToBus(address_, others_.back());
}

bool PrivateBus::Emit(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments) const {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal.setArguments(arguments);
    return Connection().send(signal);
}

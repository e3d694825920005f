#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// A D-Bus daemon of the test's own (session configuration), ended with the object, and a
// connection to it.
class PrivateBus {
public:
    // name: the name of the test's connection among Qt's connections.
    explicit PrivateBus(const QString& name);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Started() const { return !address_.isEmpty(); }
    const QString& Address() const { return address_; }
    QDBusConnection Connection() const;
    // A further connection, as another program's, until the bus ends.
    QDBusConnection Connect(const QString& name);

    // Sends a signal from the test's connection.
    bool Emit(const QString& path, const QString& interface, const QString& member,
              const QVariantList& arguments) const;

private:
    QProcess daemon_;
    QString address_;
    QString name_;
    QStringList others_;
};

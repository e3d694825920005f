/*
 * Runs the probe in a child process that a test follows through its output and ends by a signal.
 * The constructor launches it at once. Both output streams gather in buffers that only grow, so
 * WaitFor and BoxesShown search everything printed so far, not just the newest piece.
 */
#include "tests/mainwindow/probe_run.h"

#include <signal.h>

#include <QProcessEnvironment>
#include <QRegularExpression>

ProbeRun::ProbeRun(const std::string& exeDir, const std::string& password,
                   const QStringList& options, const std::string& dataHome,
                   const QStringList& settings) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome));
    // Inserted last, so a setting can replace the values above. Only the first '=' splits: "A=b=c"
    // sets A to "b=c".
    for (const QString& setting : settings)
        environment.insert(setting.section(QLatin1Char('='), 0, 0),
                           setting.section(QLatin1Char('='), 1));
    process_.setProcessEnvironment(environment);
    process_.start(
        QStringLiteral(KELVANE_LIFECYCLE_PROBE),
        QStringList{QString::fromStdString(exeDir), QString::fromStdString(password)} + options);
}

ProbeRun::~ProbeRun() {
    // A test that stops at a failed assertion can leave the probe running.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ProbeRun::WaitFor(const QByteArray& line) {
    if (!process_.waitForStarted())
        return false;
    // A line may arrive in pieces, so the whole buffer is searched again after each read.
    while (!Output().contains(line) && process_.waitForReadyRead(30000)) {
    }
    return Output().contains(line);
}

void ProbeRun::Signal(int signal) {
    ::kill(static_cast<pid_t>(process_.processId()), signal);
}

bool ProbeRun::WaitFinished() {
    return process_.waitForFinished(30000);
}

const QByteArray& ProbeRun::Output() {
    output_ += process_.readAllStandardOutput();
    return output_;
}

QByteArray ProbeRun::Errors() {
    errors_ += process_.readAllStandardError();
    return errors_;
}

int ProbeRun::BoxesShown() {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("boxes (\\d+)")).match(QString::fromUtf8(Output()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

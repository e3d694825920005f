#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

// The program's own main loop in a process of its own (lifecycle_probe.cpp), for the tests
// that end it by a signal, with the probe's options. It runs offscreen with the data folder
// given (XDG_DATA_HOME), so that nothing reaches the user's own folders.
class ProbeRun {
public:
    // environment: "NAME=VALUE" settings over the offscreen platform's (another display).
    ProbeRun(const std::string& exeDir, const std::string& password, const QStringList& options,
             const std::string& dataHome, const QStringList& environment = {});
    ~ProbeRun();

    bool WaitReady() { return WaitFor("ready"); }
    bool WaitFor(const QByteArray& line);  // printed within 30 seconds
    void Signal(int signal);
    bool WaitFinished();  // within 30 seconds

    QProcess& Process() { return process_; }
    const QByteArray& Output();  // stdout so far
    QByteArray Errors();         // stderr so far
    int BoxesShown();            // from "boxes N" at its end; -1 when not printed

private:
    QProcess process_;
    QByteArray output_;
    QByteArray errors_;
};

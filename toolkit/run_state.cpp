/*
 * Keeps one process-wide flag and, independently of it, writes titled lines to stderr.
 */
#include "toolkit/run_state.h"

#include <QByteArray>
#include <cstdio>

#include "toolkit/application.h"

namespace kt {
namespace {

bool unattended = false;

}  // namespace

bool Unattended() {
    return unattended;
}

void SetUnattended(bool on) {
    unattended = on;
}

void ReportOnStderr(const QString& text) {
    // The two-argument arg() fills both places in one pass, so a "%1" inside text stays as
    // written.
    const QByteArray line =
        QStringLiteral("%1: %2\n").arg(QString::fromUtf8(kApplicationTitle), text).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace kt
